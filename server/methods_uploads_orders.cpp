// Order upload: sales orders of the ERP with their lines, kit components, application and
// print-queue row; and the order verification.
#include "messages/documents/pedidos.h"
#include "platform/text/numbers.h"
#include "server/call.h"
#include "server/methods_uploads.h"
#include "server/methods_uploads_common.h"

namespace velmor::server {

namespace {

using text::Decimal;

// read_agent takes these columns by position, so their order must match its indexes.
constexpr std::string_view kAgentSql =
    "SELECT ALMACEN_ID, SINCRONIZAR_ALMACENES, VENDEDOR_ID, VENDEDOR_EN_PEDIDO, "
    "USUARIO_DANTREXA FROM KXRUTA_AGENTES WHERE CLAVE = :AGENTE";
// ELEMENTO_ID is selected so that print_flag can tell a missing setting from one with another
// value.
constexpr std::string_view kConfigSql =
    "SELECT ELEMENTO_ID, VALOR FROM KXRUTA_CONFIG WHERE NOMBRE = :NOMBRE";
constexpr std::string_view kConfigValueSql =
    "SELECT VALOR FROM KXRUTA_CONFIG WHERE NOMBRE = :NOMBRE";
constexpr std::string_view kTaxExistsSql =
    "SELECT IMPUESTO_ID FROM IMPUESTOS WHERE IMPUESTO_ID = :IMPUESTO_ID";
// The type filter keeps a document of another type with the same folio from passing for the order.
// The upload and the verification share this query.
constexpr std::string_view kFolioSql =
    "SELECT DOCTO_VE_ID FROM DOCTOS_VE WHERE TIPO_DOCTO = 'P' AND FOLIO = :FOLIO";
// Serves two readers: customer() takes columns 0 and 1, insert_header() takes column 2.
constexpr std::string_view kCustomerSql =
    "SELECT CLIENTE_ID, VENDEDOR_ID, COND_PAGO_ID FROM CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID";
constexpr std::string_view kCurrencySql =
    "SELECT MONEDA_ID FROM MONEDAS WHERE MONEDA_ID = :MONEDA_ID";
constexpr std::string_view kConsigneeSql =
    "SELECT DIR_CLI_ID FROM DIRS_CLIENTES WHERE DIR_CLI_ID = :DIR_CLI_ID";
// Column 0 is the default delivery address, used by principal_address(); column 1 is the shipping
// route, used by insert_header().
constexpr std::string_view kPrincipalSql =
    "SELECT DIR_CLI_ID, VIA_EMBARQUE_ID FROM DIRS_CLIENTES "
    "WHERE CLIENTE_ID = :CLIENTE_ID AND ES_DIR_PPAL = 'S'";
constexpr std::string_view kCustomerKeySql = "SELECT CLAVE_CLIENTE FROM GET_CLAVE_CLI(:CLIENTE_ID)";
constexpr std::string_view kArticleKeySql =
    "SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:ARTICULO_ID)";
constexpr std::string_view kBranchSql = "SELECT SUCURSAL_ID FROM SUCURSALES";
constexpr std::string_view kRoleSql =
    "SELECT ES_JUEGO, ES_ALMACENABLE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID";
// CONSIG_ID fills both address columns and USUARIO both the creator and the last modifier. The
// exchange rate is fixed at 1, and the header discount, freight, other charges and withholdings at
// 0. The order starts with APLICADO 'N' until apply() changes it.
constexpr std::string_view kHeaderSql =
    "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, SUBTIPO_DOCTO, FOLIO, FECHA, "
    "CLAVE_CLIENTE, CLIENTE_ID, DIR_CLI_ID, DIR_CONSIG_ID, ALMACEN_ID, MONEDA_ID, TIPO_CAMBIO, "
    "TIPO_DSCTO, DSCTO_PCTJE, DSCTO_IMPORTE, ESTATUS, APLICADO, FECHA_VIGENCIA_ENTREGA, "
    "ORDEN_COMPRA, FECHA_ORDEN_COMPRA, DESCRIPCION, IMPORTE_NETO, FLETES, OTROS_CARGOS, "
    "TOTAL_IMPUESTOS, TOTAL_RETENCIONES, PESO_EMBARQUE, FORMA_EMITIDA, CONTABILIZADO, "
    "ACREDITAR_CXC, SISTEMA_ORIGEN, COND_PAGO_ID, PCTJE_DSCTO_PPAG, VENDEDOR_ID, PCTJE_COMIS, "
    "VIA_EMBARQUE_ID, IMPORTE_COBRO, USUARIO_CREADOR, ES_CFD, ENVIADO, CFD_ENVIO_ESPECIAL, "
    "CFDI_CERTIFICADO, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF, "
    "CARGAR_SUN, IMPUESTO_SUSTITUIDO_ID, IMPUESTO_SUSTITUTO_ID, SUCURSAL_ID) "
    "VALUES (:DOCTO_VE_ID, 'P', 'N', :FOLIO, :FECHA, :CLAVE_CLIENTE, :CLIENTE_ID, :CONSIG_ID, "
    ":CONSIG_ID, :ALMACEN_ID, :MONEDA_ID, 1, 'P', 0, 0, 'P', 'N', :FECHA_ENTREGA, "
    ":ORDEN_COMPRA, :FECHA_OC, :DESCRIPCION, :IMPORTE_NETO, 0, 0, :TOTAL_IMPUESTOS, 0, 0, "
    "'N', 'N', 'N', 'VE', :COND_PAGO_ID, 0, :VENDEDOR_ID, 0, :VIA_EMBARQUE_ID, 0, :USUARIO, "
    "'N', 'N', 'N', 'N', :CREACION, :USUARIO, :MODIF, 'N', :SUSTITUIDO, :SUSTITUTO, "
    ":SUCURSAL_ID)";
constexpr std::string_view kFreeFieldsSql =
    "INSERT INTO LIBRES_PED_VE (DOCTO_VE_ID, FH_SINCRONIZACION) VALUES (:DOCTO_VE_ID, :FH)";
constexpr std::string_view kLineSql =
    "INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, "
    "UNIDADES, PRECIO_UNITARIO, PCTJE_DSCTO, PCTJE_DSCTO_CLI, PCTJE_DSCTO_VOL, "
    "PCTJE_DSCTO_PROMO, PRECIO_TOTAL_NETO, PCTJE_COMIS, ROL, NOTAS, POSICION) "
    "VALUES (:ID, :DOCTO_VE_ID, :CLAVE, :ARTICULO_ID, :UNIDADES, :PRECIO, :DSCTO, :DSCTO_CLI, "
    ":DSCTO_VOL, :DSCTO_PROMO, :TOTAL, 0, :ROL, :NOTAS, :POSICION)";
constexpr std::string_view kSubMovtoSql =
    "INSERT INTO SUB_MOVTOS_VE (DOCTO_VE_DET_ID, SUB_MOVTO_VE_ID) VALUES (:JUEGO, :COMPONENTE)";
// SOLO_CALCULO is what separates the two uses: apply() passes "N" and the verification passes "S".
constexpr std::string_view kTotalsSql =
    "SELECT TOTAL_A_PAGAR FROM CALC_TOTALES_DOCTO_VE(:DOCTO_VE_ID, :SOLO_CALCULO)";
constexpr std::string_view kAppliedSql =
    "UPDATE DOCTOS_VE SET APLICADO = :APLICADO WHERE DOCTO_VE_ID = :DOCTO_VE_ID";
constexpr std::string_view kQueueSql =
    "INSERT INTO KXRUTA_PEDIDOS_PROCESAR (DOCTO_VE_ID) VALUES (:DOCTO_VE_ID)";
constexpr std::string_view kAgentExistsSql =
    "SELECT AGENTE_ID FROM KXRUTA_AGENTES WHERE CLAVE = :AGENTE";

// Turns "no id" into a database null: 5 stays 5, while 0 and -1 become null, so no 0 is stored as
// a reference.
std::optional<std::int32_t> positive(std::int32_t id) {
    return id > 0 ? std::optional<std::int32_t>(id) : std::nullopt;
}

// The order's free-fields moment: "dd/mm/yyyy hh:mm:ss", the time left out at midnight.
std::string sync_moment(const text::DateTime& now) {
    std::string s = text::format_ddmmyyyy(now.date);
    if (now.time != text::Time{}) {
        s += " " + text::format_hhmmss(now.time);
    }
    return s;
}

// Settings shared by the orders of one upload. An agent row that is not found, or a null column,
// leaves 0 or an empty string.
struct AgentSettings {
    std::int32_t almacen_id = 0;
    std::string sincronizar_almacenes;
    std::int32_t vendedor_id = 0;
    std::string vendedor_en_pedido;
    std::string usuario;
};

// Gathered and checked in full by store_orders before insert_header() runs, so a refused value
// stops the order before its header is written.
struct Header {
    text::Date fecha;
    text::Date fecha_entrega;
    std::string folio;
    std::string descripcion;
    std::string orden_compra;
    std::string usuario;
    std::int32_t cliente_id = 0;
    std::int32_t consig_id = 0;
    std::int32_t almacen_id = 0;
    std::int32_t vendedor_id = 0;
    std::int32_t moneda_id = 0;
    Decimal importe_neto;
    Decimal total_impuestos;
    std::int32_t sustituido_id = 0;
    std::int32_t sustituto_id = 0;
    // The order's own consent to the tax substitution; the two tax ids come from the settings
    // instead.
    std::string sustituir;
};

// Used for ordinary lines and for kit components. A component sets just its article, units and
// role, and the other members keep their defaults.
struct Line {
    std::int32_t articulo_id = 0;
    std::int32_t posicion = 0;
    Decimal unidades;
    Decimal precio;
    Decimal dscto;
    Decimal dscto_promo;
    Decimal dscto_vol;
    Decimal dscto_cli;
    std::string notas;
    std::string rol;
};

// The statements of one upload, prepared once and run per order and line.
class OrderWriter {
  public:
    // Holds the transaction and the trail by reference, so both must outlive the writer. The trail
    // is the call's own, which lets insert_header() leave notes on how far it got.
    OrderWriter(db::Transaction& tr, StepTrail& trail)
        : tr_(tr),
          trail_(trail),
          folio_(db::Statement::kept(tr, kFolioSql)),
          customer_(db::Statement::kept(tr, kCustomerSql)),
          currency_(db::Statement::kept(tr, kCurrencySql)),
          consignee_(db::Statement::kept(tr, kConsigneeSql)),
          principal_(db::Statement::kept(tr, kPrincipalSql)),
          customer_key_(db::Statement::kept(tr, kCustomerKeySql)),
          article_key_(db::Statement::kept(tr, kArticleKeySql)),
          branch_(db::Statement::kept(tr, kBranchSql)),
          role_(db::Statement::kept(tr, kRoleSql)),
          header_(db::Statement::kept(tr, kHeaderSql)),
          line_(db::Statement::kept(tr, kLineSql)),
          sub_movto_(db::Statement::kept(tr, kSubMovtoSql)),
          totals_(db::Statement::kept(tr, kTotalsSql)),
          applied_(db::Statement::kept(tr, kAppliedSql)) {}

    bool folio_exists(const std::string& folio) {
        folio_.set("FOLIO", folio);
        return uploads::first_int(folio_) != 0;
    }

    // exists is kept apart from the seller because a customer can be on file without one.
    struct Customer {
        bool exists = false;
        std::int32_t vendedor_id = 0;
    };
    // The cursor is closed before returning because insert_header() opens the same statement again
    // for the payment terms.
    Customer customer(std::int32_t cliente_id) {
        customer_.set("CLIENTE_ID", cliente_id);
        customer_.open();
        Customer c;
        if (customer_.fetch()) {
            c.exists = customer_.get_int32(0).value_or(0) != 0;
            c.vendedor_id = customer_.get_int32(1).value_or(0);
        }
        customer_.close();
        return c;
    }

    bool currency_exists(std::int32_t moneda_id) {
        currency_.set("MONEDA_ID", moneda_id);
        return uploads::first_int(currency_) != 0;
    }

    bool consignee_exists(std::int32_t dir_cli_id) {
        consignee_.set("DIR_CLI_ID", dir_cli_id);
        return uploads::first_int(consignee_) != 0;
    }

    // BuscConsig: the customer's principal address, 0 when none.
    std::int32_t principal_address(std::int32_t cliente_id) {
        principal_.set("CLIENTE_ID", cliente_id);
        return uploads::first_int(principal_);
    }

    // The role is "J" just for a kit that is not itself stocked: "S" and "N" give "J", while "S"
    // and "S", or an article that is not found, give "N".
    std::string role(std::int32_t articulo_id) {
        role_.set("ARTICULO_ID", articulo_id);
        role_.open();
        std::string rol = "N";
        if (role_.fetch() && role_.get_text(0).value_or("") == "S" &&
            role_.get_text(1).value_or("") == "N") {
            rol = "J";
        }
        role_.close();
        return rol;
    }

    // Enc_Pedido: the header row and its free fields; the new DOCTO_VE_ID.
    std::int32_t insert_header(const Header& h) {
        // The note is renewed before each stage, so after an exception it still names the stage
        // that failed.
        trail_.note = "gen docto id";
        const std::int32_t id = uploads::gen_docto_id(tr_);
        trail_.note = "get clave ";
        customer_key_.set("CLIENTE_ID", h.cliente_id);
        const std::string clave = uploads::first_text(customer_key_);
        // Rebinds the lookup used by customer(), this time for the payment terms. No row or a null
        // leaves 0, which positive() later stores as null.
        customer_.set("CLIENTE_ID", h.cliente_id);
        customer_.open();
        std::int32_t cond_pago = 0;
        if (customer_.fetch()) {
            cond_pago = customer_.get_int32(2).value_or(0);
        }
        customer_.close();
        trail_.note = "get vía de embarque ";
        std::int32_t via = 0;
        // The shipping route comes from the customer's principal address, even when the order is
        // delivered to another one.
        principal_.set("CLIENTE_ID", h.cliente_id);
        principal_.open();
        if (principal_.fetch()) {
            via = principal_.get_int32(1).value_or(0);
        }
        principal_.close();
        const std::int32_t sucursal = uploads::first_int(branch_);
        trail_.note = "inicia insert ";
        // All three conditions must hold, or both columns stay null. With tax ids 12 and 0 nothing
        // is stored, not even the 12, so an order never carries half a substitution.
        const bool substitute = h.sustituido_id > 0 && h.sustituto_id > 0 && h.sustituir == "S";
        header_.set("DOCTO_VE_ID", id)
            .set("FOLIO", h.folio)
            .set("FECHA", h.fecha)
            .set("CLAVE_CLIENTE", clave)
            .set("CLIENTE_ID", h.cliente_id)
            .set("CONSIG_ID", h.consig_id)
            .set("ALMACEN_ID", h.almacen_id)
            .set("MONEDA_ID", h.moneda_id)
            .set("FECHA_ENTREGA", h.fecha_entrega)
            .set("DESCRIPCION", h.descripcion)
            .set("IMPORTE_NETO", h.importe_neto)
            .set("TOTAL_IMPUESTOS", h.total_impuestos)
            .set("COND_PAGO_ID", positive(cond_pago))
            .set("VENDEDOR_ID", positive(h.vendedor_id))
            .set("VIA_EMBARQUE_ID", via != 0 ? std::optional<std::int32_t>(via) : std::nullopt)
            .set("USUARIO", h.usuario)
            .set("SUSTITUIDO", substitute ? positive(h.sustituido_id) : std::nullopt)
            .set("SUSTITUTO", substitute ? positive(h.sustituto_id) : std::nullopt)
            .set("SUCURSAL_ID", sucursal);
        // The purchase order has no date of its own and takes the order's; without a number both
        // columns are null. Each branch binds both parameters because the same statement runs
        // again for the next order.
        if (h.orden_compra.empty()) {
            header_.set_null("ORDEN_COMPRA").set_null("FECHA_OC");
        } else {
            header_.set("ORDEN_COMPRA", h.orden_compra).set("FECHA_OC", h.fecha);
        }
        header_.set("CREACION", text::now_local()).set("MODIF", text::now_local());
        // Binding takes values already converted; the last note names the insert itself.
        trail_.note = "USUARIO_CREADOR " + h.usuario;
        header_.execute();
        try {
            // Runs after the header so that the free-fields row can refer to an order that exists.
            db::Statement libres = db::Statement::kept(tr_, kFreeFieldsSql);
            libres.set("DOCTO_VE_ID", id).set("FH", sync_moment(text::now_local()));
            libres.execute();
        } catch (const db::Error& e) {
            // The company's free fields are optional: without the table or column, or with a
            // column that does not take the value, the order stands without them.
            if (!e.is_unknown_object() && !e.is_value_refused())
                throw;
        }
        return id;
    }

    // Det_Pedido: one line; the new DOCTO_VE_DET_ID.
    std::int32_t insert_line(std::int32_t docto_ve_id, const Line& l) {
        article_key_.set("ARTICULO_ID", l.articulo_id);
        const std::string clave = uploads::first_text(article_key_);
        const std::int32_t id = uploads::gen_docto_id(tr_);
        // Units are stored at five decimals, the price and discounts at six. The total is price
        // times units at two decimals: 10.10 by 2.5 gives 25.25.
        line_.set("ID", id)
            .set("DOCTO_VE_ID", docto_ve_id)
            .set("CLAVE", clave)
            .set("ARTICULO_ID", l.articulo_id)
            .set("UNIDADES", l.unidades.rescaled(5))
            .set("PRECIO", l.precio.rescaled(6))
            .set("DSCTO", l.dscto.rescaled(6))
            .set("DSCTO_CLI", l.dscto_cli.rescaled(6))
            .set("DSCTO_VOL", l.dscto_vol.rescaled(6))
            .set("DSCTO_PROMO", l.dscto_promo.rescaled(6))
            .set("TOTAL", Decimal::multiply(l.precio, l.unidades, 2))
            .set("ROL", l.rol)
            .set("NOTAS", l.notas)
            .set("POSICION", l.posicion);
        line_.execute();
        return id;
    }

    // Takes line ids, not article ids, and both lines must already be inserted.
    void link_component(std::int32_t kit_line, std::int32_t component_line) {
        sub_movto_.set("JUEGO", kit_line).set("COMPONENTE", component_line);
        sub_movto_.execute();
    }

    // AplicaDoctoVe: the ERP's totals, then the applied mark. A selectable procedure runs as
    // its rows are fetched: its first row is fetched so that it writes the header's totals.
    void apply(std::int32_t docto_ve_id) {
        totals_.set("DOCTO_VE_ID", docto_ve_id).set("SOLO_CALCULO", "N");
        totals_.open();
        totals_.fetch();
        totals_.close();
        applied_.set("APLICADO", "S").set("DOCTO_VE_ID", docto_ve_id);
        applied_.execute();
    }

  private:
    db::Transaction& tr_;
    StepTrail& trail_;
    db::Statement folio_, customer_, currency_, consignee_, principal_, customer_key_, article_key_,
        branch_, role_, header_, line_, sub_movto_, totals_, applied_;
};

// Does not report a missing agent. store_orders relies on lock_agent() having refused unknown keys
// first.
AgentSettings read_agent(db::Transaction& tr, const std::string& clave) {
    db::Statement q = db::Statement::kept(tr, kAgentSql);
    q.set("AGENTE", clave);
    q.open();
    AgentSettings a;
    if (q.fetch()) {
        a.almacen_id = q.get_int32(0).value_or(0);
        a.sincronizar_almacenes = q.get_text(1).value_or("");
        a.vendedor_id = q.get_int32(2).value_or(0);
        a.vendedor_en_pedido = q.get_text(3).value_or("");
        a.usuario = q.get_text(4).value_or("");
    }
    return a;
}

// ImprimirPedidos: "S", "N", or empty when the row is missing.
std::string print_flag(db::Transaction& tr) {
    // The three outcomes are kept apart here, though the caller queues an order just on "S"; "N"
    // and empty both mean no print row.
    db::Statement q = db::Statement::kept(tr, kConfigSql);
    q.set("NOMBRE", "HabilitarImpresionPedido");
    q.open();
    // A row counts as present when its id is above 0. A null or different value in such a row
    // gives "N".
    if (q.fetch() && q.get_int32(0).value_or(0) > 0) {
        return q.get_text(1).value_or("") == "S" ? "S" : "N";
    }
    return {};
}

// A tax id of the settings: taken only when it names an existing tax; 0 otherwise.
std::int32_t config_tax(db::Transaction& tr, std::string_view nombre) {
    // The tax settings are optional. A database error in either lookup counts as "not set", so
    // orders are still stored, without the substitution.
    try {
        db::Statement q = db::Statement::kept(tr, kConfigValueSql);
        q.set("NOMBRE", nombre);
        const auto value = text::parse_int(uploads::first_text(q));
        // Text that is not a number, zero and negatives are turned away, and so are values too
        // large for the cast below: 3000000000 exceeds the 32-bit limit of 2147483647.
        if (!value || *value <= 0 || *value > INT32_MAX) {
            return 0;
        }
        db::Statement t = db::Statement::kept(tr, kTaxExistsSql);
        t.set("IMPUESTO_ID", static_cast<std::int32_t>(*value));
        return uploads::first_int(t);
    } catch (const db::Error&) {
        return 0;
    }
}

// Adds the folio to the step text, so a failure in a document with many orders points to the one
// concerned.
std::string folio_step(std::string_view step, const std::string& folio) {
    return std::string(step) + "\rFolio: " + folio;
}

// Reads the agent, the document and the settings once, then takes the orders one by one: checks,
// header, lines with their components, totals and print row. Before each stage trail.step is set
// to the text describing it. A failed check throws and ends the whole upload, not just that order.
void store_orders(Call& call) {
    db::Transaction& tr = call.transaction();
    StepTrail& trail = call.trail();
    const std::string& clave = call.text("Agente");
    constexpr std::string_view kAgentStep = "Al buscar configuración del agente.";
    trail.step = kAgentStep;
    if (!uploads::lock_agent(call, clave)) {
        throw std::runtime_error(uploads::unknown_agent_message(clave));
    }
    // The agent is known before the document is read; a document that does not read fails
    // without a step, as it always has.
    trail.step.clear();
    documents::XmlDocument doc = uploads::upload_document(call.take_text("Pedidos"));
    const auto pedidos = documents::GetPedidos(doc);
    // Restores the agent step that was cleared for the document, since the next two reads concern
    // settings.
    trail.step = kAgentStep;
    const AgentSettings agent = read_agent(tr, clave);
    const std::string imprimir = print_flag(tr);
    trail.step = "Al buscar información en el configurador (Impuestos).";
    // Read once ahead of the loop, so the orders of an upload share the same pair of tax ids.
    const std::int32_t sustituido = config_tax(tr, "ImpuestoSustituido");
    const std::int32_t sustituto = config_tax(tr, "ImpuestoSustituto");

    // Built after the settings are read and used for all orders, which spares preparing the
    // statements again for each one.
    OrderWriter w(tr, trail);
    for (const auto pedido : pedidos) {
        const auto enc = pedido.Get_Enc();
        const std::string folio = enc.Get_Folio();
        // Makes a re-send harmless: orders already stored are passed over and the rest go in. A
        // folio repeated within one document is skipped too, because the first was inserted in the
        // same transaction. Nothing else in a skipped order is checked or updated.
        if (w.folio_exists(folio)) {
            continue;
        }
        trail.step = folio_step("Al obtener los datos para el encabezado.", folio);
        const auto customer = w.customer(enc.Get_ClienteId());
        // "C" takes the seller from the customer, any other value from the agent. With customer
        // seller 8 and agent seller 3, "C" gives 8 and "N" gives 3.
        const std::int32_t vendedor =
            agent.vendedor_en_pedido == "C" ? customer.vendedor_id : agent.vendedor_id;
        // Under "C" a customer that is not on file has seller 0 as well, so it stops here with the
        // seller message and does not reach the next check.
        if (vendedor == 0) {
            throw std::runtime_error("No se encontró el vendedor para el pedido." + folio);
        }
        if (!customer.exists) {
            throw std::runtime_error("El cliente no se encuentra declarado en Dantrexa." + folio);
        }

        Header h;
        h.sustituir = enc.Get_SustituirImpuesto();
        h.fecha = uploads::read_date(enc.Get_Fecha());
        h.folio = folio;
        h.descripcion = enc.Get_Descripcion();
        h.cliente_id = enc.Get_ClienteId();
        const std::int32_t dir = enc.Get_DirConsigId();
        // An address id of 1 or more must exist or the order is refused. Zero or a negative means
        // that none was chosen, and the customer's principal address is used.
        if (dir >= 1) {
            if (!w.consignee_exists(dir)) {
                throw std::runtime_error("El consignatario no se encuentra declarado en Dantrexa." +
                                         folio);
            }
            h.consig_id = dir;
        } else {
            h.consig_id = w.principal_address(h.cliente_id);
        }
        const std::string entrega = enc.Get_FechaEntrega();
        // Without a delivery date the order is due on its own date.
        h.fecha_entrega = entrega.empty() ? h.fecha : uploads::read_date(entrega);
        h.orden_compra = enc.Get_OrdenCompra();
        h.moneda_id = enc.Get_MonedaId();
        // The currency goes into the header as sent, so it is checked before the insert to give a
        // clear message with the id and folio.
        if (!w.currency_exists(h.moneda_id)) {
            throw std::runtime_error("La moneda " + text::format_int(h.moneda_id) +
                                     " no se encuentra declarada en Dantrexa." + folio);
        }
        h.importe_neto = uploads::read_amount(enc.Get_ImporteNeto());
        h.total_impuestos = uploads::read_amount(enc.Get_TotalImpuestos());
        h.almacen_id = agent.almacen_id;
        // The order's warehouse counts just when the agent has "S" and the id is at least 1. With
        // agent warehouse 4 and order warehouse 9, "S" gives 9 and "N" gives 4; with "S" and order
        // warehouse 0 it stays 4.
        if (agent.sincronizar_almacenes == "S") {
            const std::int32_t almacen = enc.Get_AlmacenId();
            if (almacen >= 1) {
                h.almacen_id = almacen;
            }
        }
        h.usuario = agent.usuario;
        h.vendedor_id = vendedor;
        h.sustituido_id = sustituido;
        h.sustituto_id = sustituto;

        trail.step = folio_step("Al insertar el encabezado.", folio);
        // The checks on the header end here; from this point the order has rows in the database.
        // The id ties the lines, totals and print row to it.
        const std::int32_t enc_id = w.insert_header(h);

        trail.step = folio_step("Al iniciar ciclo de detalles.", folio);
        const auto detalles = pedido.Get_Detalles();
        for (const auto det : detalles) {
            // Set again on each pass because the insert and the components below change the step.
            trail.step = folio_step("Al obtener los datos para el detalle.", folio);
            Line l;
            l.articulo_id = det.Get_ArticuloId();
            l.unidades = uploads::read_amount(det.Get_Unidades());
            l.precio = uploads::read_amount(det.Get_PrecioUnitario());
            l.dscto = uploads::read_amount(det.Get_PctjeDscto());
            l.dscto_promo = uploads::read_amount(det.Get_PctjeDsctoPromo());
            l.dscto_vol = uploads::read_amount(det.Get_PctjeDsctoVol());
            l.dscto_cli = uploads::read_amount(det.Get_PctjeDsctoCli());
            l.notas = det.Get_Notas();
            l.posicion = det.Get_Posicion();
            // The role comes from the article's own data, not from the document.
            l.rol = w.role(l.articulo_id);
            trail.step = folio_step("Al insertar el detalle.", folio);
            // Kept for the component loop, which links each component to this line.
            const std::int32_t det_id = w.insert_line(enc_id, l);

            trail.step = folio_step("Al iniciar ciclo de detalles-componentes.", folio);
            const auto subdetalles = det.Get_SubDetalles();
            for (const auto sub : subdetalles) {
                trail.step =
                    folio_step("Al obtener los datos de componentes para el detalle .", folio);
                // A new Line for each component, so no price, discount, note or position carries
                // over from the kit line.
                Line c;
                c.articulo_id = sub.Get_ArticuloId();
                c.unidades = uploads::read_amount(sub.Get_Unidades());
                // "C" marks a component. It is set directly, without the article lookup that
                // decides between "J" and "N".
                c.rol = "C";
                // The component is inserted as a line of the same order first, and its new id then
                // completes the link to the kit line.
                w.link_component(det_id, w.insert_line(enc_id, c));
            }
        }
        // Placed after the line loop so that the totals cover all lines. An order without lines
        // passes through here too.
        w.apply(enc_id);
        // Queued last, once the order has its totals and applied mark. The row is written in the
        // same transaction as the order.
        if (imprimir == "S") {
            db::Statement q = db::Statement::kept(tr, kQueueSql);
            q.set("DOCTO_VE_ID", enc_id);
            q.execute();
        }
    }
}

}  // namespace

// The reply "1" is reached when nothing threw. It does not say how many orders were new, as
// skipped ones lead to it too.
void InsertaPedidos(Call& call) {
    store_orders(call);
    call.set_text("Error", "");
    call.reply("1");
}

// Looks up the agent, then the folio, then the total. An unknown agent or folio is not an error:
// the answer is "N" with an amount of 0.
void VerificaPedido(Call& call) {
    db::Transaction& tr = call.transaction();
    Decimal importe = Decimal::from_int(0);
    std::string existe = "N";
    db::Statement agent = db::Statement::kept(tr, kAgentExistsSql);
    agent.set("AGENTE", call.text("Agente"));
    // The agent is just a gate; the folio search below is not limited to that agent's orders.
    if (uploads::first_int(agent) != 0) {
        db::Statement q = db::Statement::kept(tr, kFolioSql);
        q.set("FOLIO", call.text("Folio"));
        const std::int32_t id = uploads::first_int(q);
        if (id != 0) {
            existe = "S";
            db::Statement t = db::Statement::kept(tr, kTotalsSql);
            // Asks for the calculation with "S", where apply() passes "N", since a verification is
            // there to report the total.
            t.set("DOCTO_VE_ID", id).set("SOLO_CALCULO", "S");
            t.open();
            if (t.fetch()) {
                // A null total keeps the 0 set at the start.
                importe = t.get_decimal(0).value_or(importe);
            }
        }
    }
    call.set_number("Importe", importe);
    call.set_text("Existe", existe);
    // The amount comes first here and the existence mark second, while the deposit verification
    // sends its mark in first place.
    call.reply(uploads::generic_reply(uploads::general_text(importe), existe));
}

}  // namespace velmor::server
