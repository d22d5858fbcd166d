// Collection upload: receivable credits of the ERP with their collection method, history row
// and amount rows; and the collection verification.
#include <cctype>

#include "messages/documents/cobros.h"
#include "platform/text/ascii.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "server/call.h"
#include "server/methods_uploads.h"
#include "server/methods_uploads_common.h"

namespace velmor::server {

namespace {

using text::Decimal;

constexpr std::string_view kPlaceSql =
    "SELECT LUGAR_EXPEDICION_ID FROM LUGARES_EXPEDICION WHERE ES_PPAL = 'S'";
constexpr std::string_view kAgentSql =
    "SELECT USUARIO_DANTREXA, SERIE_PEDIDOS, VENDEDOR_ID, COBRADOR_ID, CONCEPTO_CC_ID, "
    "AUT_COBROS FROM KXRUTA_AGENTES WHERE CLAVE = :AGENTE";
constexpr std::string_view kHistorySql =
    "SELECT KXRUTA_CC_ID FROM KXRUTA_CC WHERE CONCEPTO_CC_ID = :CONCEPTO_CC_ID AND FOLIO = :FOLIO";
constexpr std::string_view kHistoryTotalSql =
    "SELECT IMPORTE_TOTAL FROM KXRUTA_CC WHERE CONCEPTO_CC_ID = :CONCEPTO_CC_ID AND "
    "FOLIO = :FOLIO";
constexpr std::string_view kConceptSql =
    "SELECT CONCEPTO_CC_ID, FOLIO_AUTOM, NOMBRE, APLICAR_IMPUESTO FROM CONCEPTOS_CC "
    "WHERE CONCEPTO_CC_ID = :CONCEPTO_CC_ID";
constexpr std::string_view kCustomerKeySql = "SELECT CLAVE_CLIENTE FROM GET_CLAVE_CLI(:CLIENTE_ID)";
constexpr std::string_view kTempFolioSql = "EXECUTE PROCEDURE GEN_FOLIO_TEMP";
constexpr std::string_view kRegistrySql =
    "SELECT VALOR, ELEMENTO_ID FROM REGISTRY WHERE NOMBRE = :NOMBRE";
constexpr std::string_view kInvoiceSql =
    "SELECT DOCTO_CC_ID FROM DOCTOS_CC WHERE FOLIO = :FOLIO AND CONCEPTO_CC_ID = "
    "(SELECT FIRST 1 CONCEPTO_CC_ID FROM CONCEPTOS_CC WHERE ID_INTERNO = 'F') "
    "AND NATURALEZA_CONCEPTO = 'C' AND CLIENTE_ID = :CLIENTE_ID";
constexpr std::string_view kPaymentMethodSql =
    "SELECT V.METODO_PAGO_SAT FROM DOCTOS_ENTRE_SIS E JOIN DOCTOS_VE V ON "
    "V.DOCTO_VE_ID = E.DOCTO_FTE_ID WHERE E.DOCTO_DEST_ID = :DOCTO_DEST_ID";
constexpr std::string_view kBranchSql = "SELECT SUCURSAL_ID FROM SUCURSALES";
constexpr std::string_view kCreditSql =
    "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, FECHA, "
    "CLAVE_CLIENTE, CLIENTE_ID, TIPO_CAMBIO, CANCELADO, APLICADO, DESCRIPCION, COBRADOR_ID, "
    "FORMA_EMITIDA, COND_PAGO_ID, SISTEMA_ORIGEN, ESTATUS, FECHA_APLICACION, ES_CFD, "
    "MODALIDAD_FACTURACION, USUARIO_CREADOR, FECHA_HORA_CREACION, LUGAR_EXPEDICION_ID, "
    "USO_CFDI, SUCURSAL_ID) VALUES (:DOCTO_CC_ID, :CONCEPTO_CC_ID, :FOLIO, 'R', :FECHA, "
    ":CLAVE_CLIENTE, :CLIENTE_ID, 1, 'N', 'S', :DESCRIPCION, :COBRADOR_ID, 'N', NULL, 'CC', "
    "'P', :FECHA_APLICACION, 'N', :MODALIDAD, :USUARIO, CURRENT_TIMESTAMP, :LUGAR, 'P01', "
    ":SUCURSAL_ID)";
constexpr std::string_view kMethodSql =
    "SELECT FORMA_COBRO_CC_ID FROM FORMAS_COBRO_CC WHERE FORMA_COBRO_CC_ID = :ID";
constexpr std::string_view kMethodRowSql =
    "INSERT INTO FORMAS_COBRO_DOCTOS (FORMA_COBRO_DOC_ID, NOM_TABLA_DOCTOS, DOCTO_ID, "
    "FORMA_COBRO_ID, NUM_CTA_PAGO, CLAVE_SIS_FORMA_COB, REFERENCIA) "
    "VALUES (:ID, 'DOCTOS_CC', :DOCTO_ID, :FORMA_COBRO_ID, NULL, 'CC', :REFERENCIA)";
constexpr std::string_view kHistoryInsertSql =
    "INSERT INTO KXRUTA_CC (KXRUTA_CC_ID, FOLIO, FECHA_HORA_CREACION, FOLIO_DTX, "
    "CONCEPTO_CC_ID, IMPORTE_TOTAL) VALUES (:ID, :FOLIO, :CREACION, :FOLIO_DTX, "
    ":CONCEPTO_CC_ID, :IMPORTE_TOTAL)";
constexpr std::string_view kBalanceSql =
    "SELECT SALDO_CARGO FROM SALDO_CARGO_CC_S(:DOCTO_CC_ID, CURRENT_DATE, 0, 'S')";
constexpr std::string_view kTaxSql =
    "SELECT PCTJE_IMPUESTO FROM IMPUESTOS WHERE IMPUESTO_ID = :IMPUESTO_ID";
constexpr std::string_view kAmountSql =
    "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, CANCELADO, APLICADO, "
    "ESTATUS, TIPO_IMPTE, DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO, IVA_RETENIDO, ISR_RETENIDO, "
    "DSCTO_PPAG, PCTJE_COMIS_COB) VALUES (:ID, :DOCTO_CC_ID, 'N', 'S', 'P', :TIPO, :ACR, "
    ":IMPORTE, :IMPUESTO, 0, 0, 0, 0)";

// A rest of the total below 20 cents is not kept as an advance.
const Decimal kAdvanceThreshold = Decimal::from_units(20, 2);

struct AgentRow {
    std::string usuario;
    std::int32_t cobrador_id = 0;
    std::int32_t concepto_cc_id = 0;
    std::string aut_cobros;
};

// The agent's row; nullopt when no agent has the key.
std::optional<AgentRow> read_agent(db::Transaction& tr, const std::string& clave) {
    db::Statement q = db::Statement::kept(tr, kAgentSql);
    q.set("AGENTE", clave);
    q.open();
    std::optional<AgentRow> row;
    if (q.fetch()) {
        AgentRow& a = row.emplace();
        a.usuario = q.get_text(0).value_or("");
        a.cobrador_id = q.get_int32(3).value_or(0);
        a.concepto_cc_id = q.get_int32(4).value_or(0);
        a.aut_cobros = q.get_text(5).value_or("");
    }
    return row;
}

using text::ascii_upper;

// The first 200 characters.
std::string cut(std::string_view utf8, std::size_t characters) {
    const std::u32string chars = text::utf8_to_utf32(utf8);
    return chars.size() <= characters ? std::string(utf8)
                                      : text::utf32_to_utf8(chars.substr(0, characters));
}

std::string description(const documents::TXMLCobroType& c) {
    const std::string cheque = c.Get_No_cheque();
    const std::string banco = c.Get_Banco();
    std::string first;
    if (!cheque.empty() && !banco.empty()) {
        first = cheque + "," + banco;
    } else {
        first = cheque.empty() ? banco : cheque;
    }
    const std::string factura = c.Get_Folio_factura();
    const std::string d = first + "\r" + c.Get_Referencia() + "\r" +
                          (factura.empty() ? std::string() : "Factura: " + factura) + "\r" +
                          c.Get_Folio() + "\r" + c.Get_Descripcion();
    return cut(d, 200);
}

std::optional<std::string> invoicing_mode(const std::string& emi_com_fis,
                                          const std::string& metodo_pago) {
    if (emi_com_fis != "A") {
        return "PREIMP";
    }
    if (metodo_pago == "PPD") {
        return "CFDI";
    }
    if (metodo_pago == "PUE" || metodo_pago.empty()) {
        return "PREIMP";
    }
    return std::nullopt;
}

// The statements of one upload, prepared once.
class CollectionWriter {
  public:
    explicit CollectionWriter(db::Transaction& tr)
        : tr_(tr),
          history_(db::Statement::kept(tr, kHistorySql)),
          concept_(db::Statement::kept(tr, kConceptSql)),
          customer_key_(db::Statement::kept(tr, kCustomerKeySql)),
          temp_folio_(db::Statement::kept(tr, kTempFolioSql)),
          registry_(db::Statement::kept(tr, kRegistrySql)),
          invoice_(db::Statement::kept(tr, kInvoiceSql)),
          payment_method_(db::Statement::kept(tr, kPaymentMethodSql)),
          branch_(db::Statement::kept(tr, kBranchSql)),
          credit_(db::Statement::kept(tr, kCreditSql)),
          method_(db::Statement::kept(tr, kMethodSql)),
          method_row_(db::Statement::kept(tr, kMethodRowSql)),
          history_insert_(db::Statement::kept(tr, kHistoryInsertSql)),
          balance_(db::Statement::kept(tr, kBalanceSql)),
          amount_(db::Statement::kept(tr, kAmountSql)) {}

    bool stored(std::int32_t concepto, const std::string& folio) {
        history_.set("CONCEPTO_CC_ID", concepto).set("FOLIO", folio);
        return uploads::first_int(history_) != 0;
    }

    // The concept's APLICAR_IMPUESTO; nullopt when the concept does not exist.
    std::optional<std::string> concept_tax_flag(std::int32_t concepto) {
        concept_.set("CONCEPTO_CC_ID", concepto);
        concept_.open();
        std::optional<std::string> flag;
        if (concept_.fetch() && concept_.get_int32(0).value_or(0) != 0) {
            flag = concept_.get_text(3).value_or("");
        }
        concept_.close();
        return flag;
    }

    std::string customer_key(std::int32_t cliente_id) {
        customer_key_.set("CLIENTE_ID", cliente_id);
        return uploads::first_text(customer_key_);
    }

    std::int64_t temp_folio() {
        temp_folio_.execute();
        return temp_folio_.get_int64(0).value_or(0);
    }

    std::string registry(std::string_view nombre) {
        registry_.set("NOMBRE", nombre);
        return uploads::first_text(registry_);
    }

    std::int32_t invoice(const std::string& folio, std::int32_t cliente_id) {
        invoice_.set("FOLIO", folio).set("CLIENTE_ID", cliente_id);
        return uploads::first_int(invoice_);
    }

    std::string payment_method(std::int32_t invoice_id) {
        payment_method_.set("DOCTO_DEST_ID", invoice_id);
        return uploads::first_text(payment_method_);
    }

    std::int32_t branch() { return uploads::first_int(branch_); }

    db::Statement& credit() { return credit_; }

    bool method_exists(std::int32_t forma) {
        method_.set("ID", forma);
        return uploads::first_int(method_) != 0;
    }

    void insert_method_row(std::int32_t docto_cc_id, std::int32_t forma,
                           const std::string& referencia) {
        method_row_.set("ID", uploads::gen_docto_id(tr_))
            .set("DOCTO_ID", docto_cc_id)
            .set("FORMA_COBRO_ID", forma);
        if (referencia.empty()) {
            method_row_.set_null("REFERENCIA");
        } else {
            method_row_.set("REFERENCIA", referencia);
        }
        method_row_.execute();
    }

    // GuardarHistorial.
    void insert_history(const std::string& folio, const std::string& folio_dtx,
                        std::int32_t concepto, const Decimal& total) {
        history_insert_.set("ID", uploads::gen_docto_id(tr_))
            .set("FOLIO", folio)
            .set("CREACION", text::now_local())
            .set("FOLIO_DTX", folio_dtx)
            .set("CONCEPTO_CC_ID", concepto)
            .set("IMPORTE_TOTAL", total);
        history_insert_.execute();
    }

    // The invoice's balance today; a balance below zero counts as nothing left to pay.
    Decimal balance(std::int32_t invoice_id) {
        balance_.set("DOCTO_CC_ID", invoice_id);
        balance_.open();
        Decimal saldo = Decimal::from_units(0, 2);
        if (balance_.fetch()) {
            saldo = balance_.get_decimal(0).value_or(saldo);
        }
        balance_.close();
        return saldo.is_negative() ? Decimal::from_units(0, 2) : saldo;
    }

    // InsertDoctoCC: with the flag "S" the tax is split out of the tax-inclusive amount.
    void insert_amount(std::int32_t docto_cc_id, std::int32_t acr_id, const Decimal& importe,
                       const std::string& aplicar_imptos) {
        Decimal impuesto = Decimal::from_units(0, 2);
        if (aplicar_imptos == "S") {
            const Decimal pct = tax_percent();
            if (!pct.is_zero()) {
                impuesto = Decimal::divide(Decimal::multiply(importe, pct, 8),
                                           Decimal::from_int(100) + pct, 2);
            }
        }
        amount_.set("ID", uploads::gen_docto_id(tr_))
            .set("DOCTO_CC_ID", docto_cc_id)
            .set("TIPO", acr_id != 0 ? "R" : "A")
            .set("ACR", acr_id != 0 ? std::optional<std::int32_t>(acr_id) : std::nullopt)
            .set("IMPORTE", importe - impuesto)
            .set("IMPUESTO", impuesto);
        amount_.execute();
    }

  private:
    // PCTJE_IMPUESTO of the tax that IVA_TRAS_CC_ID names; 0 without one.
    Decimal tax_percent() {
        const auto id = text::parse_int(registry("IVA_TRAS_CC_ID"));
        Decimal pct = Decimal::from_int(0);
        if (id && *id > 0 && *id <= INT32_MAX) {
            db::Statement q = db::Statement::kept(tr_, kTaxSql);
            q.set("IMPUESTO_ID", static_cast<std::int32_t>(*id));
            q.open();
            if (q.fetch()) {
                pct = q.get_decimal(0).value_or(pct);
            }
        }
        return pct;
    }

    db::Transaction& tr_;
    db::Statement history_, concept_, customer_key_, temp_folio_, registry_, invoice_,
        payment_method_, branch_, credit_, method_, method_row_, history_insert_, balance_, amount_;
};

std::string store_collections(Call& call) {
    db::Transaction& tr = call.transaction();
    StepTrail& trail = call.trail();
    db::Statement place = db::Statement::kept(tr, kPlaceSql);
    const std::int32_t lugar = uploads::first_int(place);

    const std::string& clave = call.text("Agente");
    if (!uploads::lock_agent(call, clave)) {
        throw std::runtime_error(uploads::unknown_agent_message(clave));
    }
    const AgentRow agent = read_agent(tr, clave).value_or(AgentRow{});
    if (agent.aut_cobros != "S") {
        throw std::runtime_error("El agente " + clave +
                                 " no tiene autorización para registrar cobros.");
    }
    documents::XmlDocument doc = uploads::upload_document(call.take_text("Cobros"));
    const auto cobros = documents::GetCobros(doc);

    CollectionWriter w(tr);
    const std::string concepto_text = text::format_int(agent.concepto_cc_id);
    for (const auto c : cobros) {
        const Decimal total =
            (uploads::read_amount(c.Get_Importe()) + uploads::read_amount(c.Get_Anticipo()))
                .rescaled(2);
        const std::string folio = c.Get_Folio();
        const bool stored = w.stored(agent.concepto_cc_id, folio);
        trail.step = "ConceptoId: " + concepto_text + " Folio" + folio;
        if (stored) {
            continue;
        }
        const auto aplicar_imptos = w.concept_tax_flag(agent.concepto_cc_id);
        if (!aplicar_imptos) {
            throw std::runtime_error("El concepto con id " + concepto_text + " no existe.");
        }
        const std::int32_t cliente_id = c.Get_Cliente_id();
        const std::string clave_cliente = w.customer_key(cliente_id);
        trail.step = "Obtener folio temporal para docto_cc";
        const std::string folio_dtx = uploads::serie_folio("Z", w.temp_folio());
        trail.step = "Encabezado. Folio: " + folio_dtx + " * " + folio;
        const std::string descripcion = description(c);
        std::string emi_com_fis = w.registry("EMITIR_COMP_FIS_COB");
        if (emi_com_fis.empty()) {
            emi_com_fis = "D";
        }
        const std::int32_t invoice = w.invoice(c.Get_Folio_factura(), cliente_id);
        const std::string metodo_pago = w.payment_method(invoice);
        const std::int32_t sucursal = w.branch();

        const std::int32_t docto_cc_id = uploads::gen_docto_id(tr);
        const std::string aplicacion = c.Get_Aplicacion();
        db::Statement& credit = w.credit();
        credit.set("DOCTO_CC_ID", docto_cc_id)
            .set("CONCEPTO_CC_ID", agent.concepto_cc_id)
            .set("FOLIO", folio_dtx)
            .set("FECHA", uploads::read_date(c.Get_Fecha()))
            .set("CLAVE_CLIENTE", clave_cliente)
            .set("CLIENTE_ID", cliente_id)
            .set("DESCRIPCION", descripcion)
            .set("COBRADOR_ID", agent.cobrador_id)
            .set("FECHA_APLICACION",
                 aplicacion.empty() ? std::optional<text::Date>()
                                    : std::optional<text::Date>(uploads::read_date(aplicacion)))
            .set("MODALIDAD", invoicing_mode(emi_com_fis, metodo_pago))
            .set("USUARIO", ascii_upper(agent.usuario))
            .set("LUGAR", lugar)
            .set("SUCURSAL_ID", sucursal);
        credit.execute();

        const std::int32_t forma = c.Get_Forma_cobro_id();
        if (!w.method_exists(forma)) {
            throw std::runtime_error("No existe la forma de cobro " + text::format_int(forma) +
                                     ".");
        }
        w.insert_method_row(docto_cc_id, forma, c.Get_Referencia());
        w.insert_history(folio, folio_dtx, agent.concepto_cc_id, total);

        Decimal impte = total;
        Decimal anticipo = Decimal::from_units(0, 2);
        if (invoice != 0) {
            const Decimal saldo = w.balance(invoice);
            impte = saldo > total ? total : saldo;
            anticipo = total - impte;
        }
        trail.step =
            "Importes. Folio: " + folio_dtx + " * " + folio + " " + uploads::general_text(impte);
        w.insert_amount(docto_cc_id, invoice, impte, *aplicar_imptos);
        if (anticipo >= kAdvanceThreshold) {
            trail.step = "Importes Anticipo. Folio: " + folio_dtx + " * " + folio + " " +
                         uploads::general_text(anticipo);
            w.insert_amount(docto_cc_id, 0, anticipo, *aplicar_imptos);
        }
    }
    return doc.GetXML();
}

}  // namespace

void InsertaCobros(Call& call) {
    std::string xml = store_collections(call);
    call.set_text("Error", "");
    call.set_text("XMLresult", xml);
    call.reply(std::move(xml), ReplyKind::Xml);
}

void VerificarCR(Call& call) {
    db::Transaction& tr = call.transaction();
    Decimal importe = Decimal::from_int(0);
    std::string existe = "N";
    if (const auto agent = read_agent(tr, call.text("Agente"))) {
        db::Statement q = db::Statement::kept(tr, kHistoryTotalSql);
        q.set("CONCEPTO_CC_ID", agent->concepto_cc_id).set("FOLIO", call.text("Folio"));
        q.open();
        if (q.fetch()) {
            existe = "S";
            // The history keeps the total as a double; it was written in cents.
            importe = Decimal::from_double(q.get_double(0).value_or(0), 2);
        }
    }
    call.set_number("Importe", importe);
    call.set_text("Existe", existe);
    call.reply(uploads::generic_reply(uploads::general_text(importe), existe));
}

}  // namespace velmor::server
