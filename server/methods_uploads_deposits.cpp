// Deposit upload: receivable deposits of the ERP with one detail per deposited collection;
// and the deposit verification.
#include <algorithm>
#include <vector>

#include "messages/documents/depositos.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "server/call.h"
#include "server/methods_uploads.h"
#include "server/methods_uploads_common.h"

namespace velmor::server {

namespace {

using text::Decimal;

// Both values are read by position in store_deposits: column 0 is the user written to the deposit,
// column 1 the concept used to look up collections.
constexpr std::string_view kAgentSql =
    "SELECT USUARIO_DANTREXA, CONCEPTO_CC_ID FROM KXRUTA_AGENTES WHERE CLAVE = :AGENTE";
constexpr std::string_view kBankConceptSql =
    "SELECT CONCEPTO_BA_ID FROM FORMAS_COBRO_CC WHERE FORMA_COBRO_CC_ID = :ID";
constexpr std::string_view kFolioDtxSql =
    "SELECT FOLIO_DTX FROM KXRUTA_CC WHERE FOLIO = :FOLIO AND CONCEPTO_CC_ID = :CONCEPTO_CC_ID";
constexpr std::string_view kCreditSql =
    "SELECT DOCTO_CC_ID FROM DOCTOS_CC WHERE FOLIO = :FOLIO AND CONCEPTO_CC_ID = :CONCEPTO_CC_ID";
constexpr std::string_view kDepositOfSql =
    "SELECT DEPOSITO_CC_ID FROM DEPOSITOS_CC_DET WHERE DOCTO_CC_ID = :DOCTO_CC_ID";
constexpr std::string_view kDetailCountSql =
    "SELECT COUNT(*) FROM DEPOSITOS_CC_DET WHERE DEPOSITO_CC_ID = :DEPOSITO_CC_ID";
// The id decides which deposits can match. With an id of 57 the row must be 57 itself; with 0 the
// second branch applies and accepts a row with the same header that has no details.
constexpr std::string_view kSameHeaderSql =
    "SELECT D.DEPOSITO_CC_ID FROM DEPOSITOS_CC D WHERE D.FECHA = :FECHA AND "
    "D.FORMA_COBRO_CC_ID = :FORMA AND D.CUENTA_BAN_ID = :CUENTA AND D.IMPORTE = :IMPORTE AND "
    "(D.DEPOSITO_CC_ID = :DEPOSITO_CC_ID OR (:DEPOSITO_CC_ID = 0 AND NOT EXISTS "
    "(SELECT 1 FROM DEPOSITOS_CC_DET T WHERE T.DEPOSITO_CC_ID = D.DEPOSITO_CC_ID)))";
constexpr std::string_view kBranchSql = "SELECT SUCURSAL_ID FROM SUCURSALES";
// The literals fix what a new deposit starts with: an exchange rate of 1, 'N' for applied and 'P'
// for its status. The upload has no say in these.
constexpr std::string_view kDepositSql =
    "INSERT INTO DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, FORMA_COBRO_CC_ID, CUENTA_BAN_ID, "
    "REFER_MOVTO_BANCARIO, DESCRIPCION, IMPORTE, TIPO_CAMBIO, APLICADO, ESTATUS, FORMA_EMITIDA, "
    "USUARIO_CREADOR, FECHA_HORA_CREACION, SUCURSAL_ID) VALUES (:ID, :FECHA, :FORMA, :CUENTA, "
    ":REFERENCIA, :DESCRIPCION, :IMPORTE, 1, 'N', 'P', 'N', :USUARIO, CURRENT_TIMESTAMP, "
    ":SUCURSAL_ID)";
constexpr std::string_view kDetailSql =
    "INSERT INTO DEPOSITOS_CC_DET (DEPOSITO_CC_DET_ID, DEPOSITO_CC_ID, DOCTO_CC_ID) "
    "VALUES (:ID, :DEPOSITO_CC_ID, :DOCTO_CC_ID)";
// Compares the same four header fields as the re-send check, but does not look at the details.
constexpr std::string_view kVerifySql =
    "SELECT DEPOSITO_CC_ID FROM DEPOSITOS_CC WHERE FECHA = :FECHA AND "
    "FORMA_COBRO_CC_ID = :FORMA AND CUENTA_BAN_ID = :CUENTA AND IMPORTE = :IMPORTE";

// One deposit as read from the document. numero is the sender's number and appears just in error
// messages; the stored row gets a generated id.
struct Deposit {
    std::int32_t numero = 0;
    text::Date fecha;
    std::int32_t forma = 0;
    std::int32_t cuenta = 0;
    std::string referencia;
    std::string descripcion;
    // Held at two decimals, so that the equality test on IMPORTE and the inserted value use the
    // same scale.
    Decimal importe;
};

using text::ascii_upper;

// Groups the lookups and inserts for one upload. The statements are prepared once and rebound for
// each deposit or collection, and the transaction is held by reference, so it must outlive the
// writer.
class DepositWriter {
  public:
    explicit DepositWriter(db::Transaction& tr)
        : tr_(tr),
          bank_concept_(db::Statement::kept(tr, kBankConceptSql)),
          folio_dtx_(db::Statement::kept(tr, kFolioDtxSql)),
          credit_(db::Statement::kept(tr, kCreditSql)),
          deposit_of_(db::Statement::kept(tr, kDepositOfSql)),
          detail_count_(db::Statement::kept(tr, kDetailCountSql)),
          same_header_(db::Statement::kept(tr, kSameHeaderSql)) {}

    // Callers treat 0 as a payment form without a bank concept and refuse the deposit.
    std::int32_t bank_concept(std::int32_t forma) {
        bank_concept_.set("ID", forma);
        return uploads::first_int(bank_concept_);
    }
    // Turns the folio sent in the document into the one under which the ERP keeps the collection.
    // The result feeds credit(), with the same concept in both steps.
    std::string folio_dtx(const std::string& folio, std::int32_t concepto) {
        folio_dtx_.set("FOLIO", folio).set("CONCEPTO_CC_ID", concepto);
        return uploads::first_text(folio_dtx_);
    }
    // Takes the translated folio, not the one from the document. A result of 0 means that there is
    // no such collection.
    std::int32_t credit(const std::string& folio_dtx, std::int32_t concepto) {
        credit_.set("FOLIO", folio_dtx).set("CONCEPTO_CC_ID", concepto);
        return uploads::first_int(credit_);
    }
    // The deposit that holds the collection, 0 when none.
    std::int32_t deposit_of(std::int32_t docto_cc_id) {
        deposit_of_.set("DOCTO_CC_ID", docto_cc_id);
        return uploads::first_int(deposit_of_);
    }

    // A stored deposit with the same header and exactly these collections: a re-send.
    bool stored(const Deposit& d, const std::vector<std::int32_t>& doctos) {
        std::int32_t deposito = 0;
        if (!doctos.empty()) {
            // The first collection names the candidate deposit. If it is in none, this deposit
            // cannot have been stored before.
            deposito = deposit_of(doctos.front());
            if (deposito == 0) {
                return false;
            }
            for (const std::int32_t docto : doctos) {
                if (deposit_of(docto) != deposito) {
                    return false;
                }
            }
            // The loop shows that the sent collections are all in the deposit, but not that they
            // are all it has. The count rules out a stored deposit with further collections.
            detail_count_.set("DEPOSITO_CC_ID", deposito);
            if (uploads::first_int(detail_count_) != static_cast<std::int32_t>(doctos.size())) {
                return false;
            }
        }
        // Without collections deposito is still 0, which makes the query search among deposits
        // that have no details.
        same_header_.set("FECHA", d.fecha)
            .set("FORMA", d.forma)
            .set("CUENTA", d.cuenta)
            .set("IMPORTE", d.importe)
            .set("DEPOSITO_CC_ID", deposito);
        return uploads::first_int(same_header_) != 0;
    }

    // Makes no checks of its own: the caller must already have ruled out a re-send and collections
    // held by another deposit. The header goes in before the details, which carry its id.
    void insert(const Deposit& d, const std::vector<std::int32_t>& doctos,
                const std::string& usuario) {
        const std::int32_t id = uploads::gen_docto_id(tr_);
        db::Statement branch = db::Statement::kept(tr_, kBranchSql);
        // The query has no filter or order, so the branch is whichever row comes first.
        const std::int32_t sucursal = uploads::first_int(branch);
        db::Statement q = db::Statement::kept(tr_, kDepositSql);
        q.set("ID", id)
            .set("FECHA", d.fecha)
            .set("FORMA", d.forma)
            .set("CUENTA", d.cuenta)
            .set("REFERENCIA", d.referencia)
            .set("DESCRIPCION", d.descripcion)
            .set("IMPORTE", d.importe)
            .set("USUARIO", ascii_upper(usuario))
            .set("SUCURSAL_ID", sucursal);
        q.execute();
        db::Statement det = db::Statement::kept(tr_, kDetailSql);
        for (const std::int32_t docto : doctos) {
            // Each detail takes a fresh id from the same generator as the header.
            det.set("ID", uploads::gen_docto_id(tr_))
                .set("DEPOSITO_CC_ID", id)
                .set("DOCTO_CC_ID", docto);
            det.execute();
        }
    }

  private:
    db::Transaction& tr_;
    db::Statement bank_concept_, folio_dtx_, credit_, deposit_of_, detail_count_, same_header_;
};

// Reads the agent and the document, then handles deposits in document order. A missing bank
// concept or an unknown collection throws and ends the upload; a re-send is passed over. The
// result is the XML of the document that was read.
std::string store_deposits(Call& call) {
    db::Transaction& tr = call.transaction();
    const std::string& clave = call.text("Agente");
    // Comes before the document is read, so an unknown agent fails first whatever the document
    // holds.
    if (!uploads::lock_agent(call, clave)) {
        throw std::runtime_error(uploads::unknown_agent_message(clave));
    }
    std::string usuario;
    std::int32_t concepto = 0;
    {
        // The block ends the statement once both values are copied. A missing row or null columns
        // leave an empty user and concept 0.
        db::Statement q = db::Statement::kept(tr, kAgentSql);
        q.set("AGENTE", clave);
        q.open();
        if (q.fetch()) {
            usuario = q.get_text(0).value_or("");
            concepto = q.get_int32(1).value_or(0);
        }
    }
    documents::XmlDocument doc = uploads::upload_document(call.take_text("Depositos"));
    const auto depositos = documents::GetDepositos(doc);

    DepositWriter w(tr);
    std::string conflict;  // noted once a collection is found in another deposit
    for (const auto item : depositos) {
        Deposit d;
        d.numero = item.Get_Deposito_cc_id();
        d.fecha = uploads::read_date(item.Get_Fecha());
        d.forma = item.Get_Forma_cobro_id();
        d.cuenta = item.Get_Cuenta_ban_id();
        d.referencia = item.Get_Referencia();
        d.descripcion = item.Get_Descripcion();
        std::string importe = item.Get_Importe();
        // Amounts can arrive with thousands separators: "1,250.50" becomes "1250.50" before it is
        // read.
        std::erase(importe, ',');
        d.importe = uploads::read_amount(importe).rescaled(2);
        const std::string numero = text::format_int(d.numero);
        // Stands ahead of the conflict test below, so a missing bank concept is still raised for
        // deposits that come after a conflict.
        if (w.bank_concept(d.forma) == 0) {
            throw std::runtime_error("No fue posible insertar el depósito No:" + numero +
                                     "\rEl concepto bancario no ha sido indicado.\r"
                                     "Indíquelo en el catálogo de formas de cobro.");
        }
        // After a noted conflict the later deposits are not looked up or written.
        if (!conflict.empty()) {
            continue;
        }
        std::vector<std::int32_t> doctos;
        const auto detalles = item.Get_DepositosDet();
        for (const auto det : detalles) {
            const std::string folio = det.Get_Folio();
            // The two ids are read and dropped; the collection is identified by its folio and the
            // agent's concept.
            static_cast<void>(det.Get_Deposito_cc_det_id());
            static_cast<void>(det.Get_Cobro_id());
            const std::string folio_dtx = w.folio_dtx(folio, concepto);
            const std::int32_t docto = w.credit(folio_dtx, concepto);
            if (docto == 0) {
                throw std::runtime_error(
                    "No fue posible insertar el depósito No: " + numero +
                    "\rNo se encontró cobro por depositar folio: " + folio_dtx +
                    " Concepto Id: " + text::format_int(concepto) + "Agente: " + clave);
            }
            // Keeps doctos free of repeats, which the detail count in stored() depends on.
            if (std::find(doctos.begin(), doctos.end(), docto) != doctos.end()) {
                conflict =
                    "No fue posible generar el depósito, el cobro: " + text::format_int(docto) +
                    " se encuentra en otro depósito.";
                continue;
            }
            doctos.push_back(docto);
        }
        // Must run before the search for taken collections. In a re-send the collections are
        // already in a deposit, namely their own, and would otherwise be taken for a conflict.
        if (w.stored(d, doctos)) {
            continue;
        }
        // A deposit that would take a collection of another deposit writes nothing.
        const auto taken = std::find_if(doctos.begin(), doctos.end(), [&](std::int32_t docto) {
            // One collection held elsewhere is enough to refuse the whole deposit.
            return w.deposit_of(docto) != 0;
        });
        if (taken != doctos.end()) {
            conflict = "No fue posible generar el depósito, el cobro: " + text::format_int(*taken) +
                       " se encuentra en otro depósito.";
            continue;
        }
        w.insert(d, doctos, usuario);
    }
    return doc.GetXML();
}

}  // namespace

void InsertaDepositos(Call& call) {
    // An exception from here leaves before any of the results below are set.
    std::string xml = store_deposits(call);
    call.set_text("Error", "");
    call.set_text("XMLresult", xml);
    // The move comes last because set_text still needs the string on the line before.
    call.reply(std::move(xml), ReplyKind::Xml);
}

// Answers "S" when a deposit with the given date, form, account and amount exists, and "N"
// otherwise. It reads and writes nothing else.
void VerificarDep(Call& call) {
    db::Transaction& tr = call.transaction();
    db::Statement q = db::Statement::kept(tr, kVerifySql);
    // The amount is brought to two decimals, as the upload does before storing, so that equal
    // amounts compare equal.
    q.set("FECHA", uploads::read_date(call.text("Fecha")))
        .set("FORMA", call.integer("FormaCobroId"))
        .set("CUENTA", call.integer("CuentaBanId"))
        .set("IMPORTE", call.number("Importe").rescaled(2));
    const std::string existe = uploads::first_int(q) != 0 ? "S" : "N";
    call.set_text("Error", "");
    call.set_text("Existe", existe);
    call.reply(uploads::generic_reply(existe, ""));
}

}  // namespace velmor::server
