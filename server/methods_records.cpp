// The changed-record list, the checks shared by the per-record documents, and the documents
// of cities, collection methods, visit reasons, bank accounts and warehouses.
#include "server/methods_records.h"

#include <stdexcept>

#include "messages/documents/almacenes.h"
#include "messages/documents/catalogos.h"
#include "messages/documents/dirs_clientes.h"
#include "messages/documents/ids.h"
#include "server/call.h"
#include "server/erp_config.h"
#include "server/methods_records_rows.h"

namespace velmor::server {

namespace records {

namespace {

// The ASCII unit separator, a control character that XML 1.0 does not allow in a document. It is
// the one character the cleaning below removes.
constexpr char kSeparadorUnidad = '\x1f';

}  // namespace

// Copies every byte except the separator and reports through correcta whether anything was
// dropped, by comparing lengths. "A", separator, "B" gives "AB" and false; an empty string gives
// true. Working by byte does not damage UTF-8, whose multi-byte sequences never contain this
// value.
std::string CadenaValida(std::string_view cadena, bool& correcta) {
    std::string out;
    out.reserve(cadena.size());
    for (const char c : cadena) {
        if (c != kSeparadorUnidad) {
            out += c;
        }
    }
    correcta = out.size() == cadena.size();
    return out;
}

// The lenient form: the separator vanishes silently. Use checked where its presence must stop the
// operation.
std::string cleaned(std::string_view text) {
    bool correcta = true;
    return CadenaValida(text, correcta);
}

std::string MensajeError(std::string_view tabla, std::string_view atributo) {
    return "El " + std::string(tabla) + " tiene en " + std::string(atributo) +
           " caracteres inválidos";
}

// The strict form: a value containing the separator raises an error naming the entity and field.
// The message quotes the cleaned copy, so the separator does not travel on inside the error text.
std::string checked(std::string_view value, std::string_view entidad, std::string_view campo) {
    bool correcta = true;
    std::string out = CadenaValida(value, correcta);
    if (!correcta) {
        throw std::runtime_error(MensajeError(entidad, campo) + " Valor: " + out);
    }
    return out;
}

// Non-exclusive discounts compound instead of adding up. From a factor of 1, a 10 and then a 20
// give 0.9 and then 0.72, which percentage turns into 28.
void DiscountRule::add(const text::Decimal& descuento, bool exclusivo) {
    // An exclusive discount discards what was accumulated, and from then on factor_ holds a
    // percentage instead of a remaining fraction. Later non-exclusive discounts are ignored, while
    // a later exclusive one replaces it.
    if (exclusivo) {
        exclusivo_ = true;
        factor_ = descuento;
    } else if (!exclusivo_) {
        const text::Decimal uno = text::Decimal::from_int(1);
        const text::Decimal parte =
            uno - text::Decimal::divide(descuento, text::Decimal::from_int(100), kRatioScale);
        factor_ = text::Decimal::multiply(factor_, parte, kRatioScale);
    }
}

// Has to test exclusivo_ first because factor_ changes meaning with it. An exclusive 15 returns 15
// directly, whereas a compounded factor of 0.72 returns (1 - 0.72) * 100 = 28.
text::Decimal DiscountRule::percentage() const {
    if (exclusivo_) {
        return factor_;
    }
    return text::Decimal::multiply(text::Decimal::from_int(1) - factor_,
                                   text::Decimal::from_int(100), kRatioScale);
}

std::string amount_text(const text::Decimal& value) {
    return value.format(6);
}

}  // namespace records

namespace {

namespace rows = records::rows;
using records::cleaned;

// Grouping removes repeated ids, so each changed record is listed once, in ascending order. The
// cut-off by last synchronised id is left to the procedure.
constexpr std::string_view kListaSql =
    "SELECT A.ID FROM KXRUTA_CAT_MODIF(:DIAS,:TABLA,:AGENTE,:ID_ULT_SINCRONIZADO) A "
    "GROUP BY A.ID ORDER BY A.ID ASC";
// An existence test: only whether a row comes back matters, and FIRST 1 stops at the first match.
constexpr std::string_view kAgenteSql = "SELECT FIRST 1 1 FROM KXRUTA_AGENTES WHERE CLAVE = :CLAVE";

// These are inner joins, so a city whose state or country row is missing returns nothing, the same
// as an unknown id.
constexpr std::string_view kCiudadSql =
    "SELECT C.NOMBRE AS CIUDAD, E.NOMBRE AS ESTADO, P.NOMBRE AS PAIS, C.CIUDAD_ID, E.ESTADO_ID, "
    "P.PAIS_ID FROM CIUDADES C "
    "JOIN ESTADOS E ON E.ESTADO_ID = C.ESTADO_ID "
    "JOIN PAISES P ON P.PAIS_ID = E.PAIS_ID "
    "WHERE C.CIUDAD_ID = :CIUDAD_ID";
// The columns are read by name in GetCatFormaCobro, so their order in the table does not matter
// but their names do.
constexpr std::string_view kFormaCobroSql =
    "SELECT * FROM FORMAS_COBRO_CC WHERE FORMA_COBRO_CC_ID = :FORMA_COBRO_CC_ID";
constexpr std::string_view kMotivoSql =
    "SELECT * FROM KXRUTA_MOTIVOS_INEFECTIVAS WHERE MOTIVO_INEFECTIVA_ID = :MOTIVO_INEFECTIVA_ID";
constexpr std::string_view kCuentaSql =
    "SELECT CUENTA_BAN_ID, NOMBRE FROM CUENTAS_BANCARIAS WHERE CUENTA_BAN_ID = :CUENTA_BAN_ID";
constexpr std::string_view kAlmacenSql =
    "SELECT ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PPAL, ES_PREDET, CALLE, NOMBRE_CALLE, "
    "NUM_EXTERIOR, NUM_INTERIOR, COLONIA, POBLACION, REFERENCIA, CIUDAD_ID, CODIGO_POSTAL, "
    "TELEFONO1, TELEFONO2, CIUDAD, ESTADO, PAIS FROM ALMACENES WHERE ALMACEN_ID = :ALMACEN_ID";

// One keyed row: the statement opened with the key, at its first row or empty.
db::Statement open_by_key(Call& call, std::string_view sql, std::string_view param,
                          std::string_view input) {
    db::Statement q = call.statement(sql);
    // The two names belong to different sides: param is the placeholder in the SQL and input is
    // the field of the call, for example CIUDAD_ID filled from CiudadID.
    q.set(param, call.integer(input));
    q.open();
    return q;
}

}  // namespace

// Checks the visit-day setup, then the agent, and only then asks for the changed ids. Failures
// inside the try become an error reply; an exception from the first check is not caught here.
void GetListaIDs(Call& call) {
    db::Transaction& tr = call.transaction();
    if (!dia_de_visita_registrado(tr)) {
        call.roll_back();
        call.set_text("Error", std::string(kFaltaDiaDeVisita));
        call.reply(std::string(kFaltaDiaDeVisita));
        return;
    }
    try {
        const std::string& agente = call.text("ClaveAgente");
        {
            // The inner braces end this statement's life before the list query is prepared.
            db::Statement q = db::Statement::kept(tr, kAgenteSql);
            q.set("CLAVE", agente);
            q.open();
            if (!q.fetch()) {
                // Goes to the catch below, so an unknown agent is answered the same way as a
                // database error.
                throw std::runtime_error("La clave de agente no está registrada: " + agente);
            }
        }
        db::Statement q = db::Statement::kept(tr, kListaSql);
        q.set("DIAS", call.integer("Dias"));
        q.set("TABLA", call.text("Tabla"));
        q.set("AGENTE", agente);
        q.set("ID_ULT_SINCRONIZADO", call.integer("IdUltSin"));
        q.open();
        documents::XmlDocument doc = documents::XmlDocument::with_root("IDS");
        const auto ids = documents::GetIDS(doc);
        while (q.fetch()) {
            // A NULL id is written as 0 rather than skipped.
            ids.Add(q.get_int32(0).value_or(0));
        }
        // The whole document is built before anything is sent, so an error halfway through the
        // rows yields an error reply and not a partial list.
        call.reply(doc.GetXML(), ReplyKind::Xml);
    } catch (const std::exception& e) {
        // The frame rolls the transaction back: this method never commits.
        call.set_text("Error", e.what());
        call.reply(e.what());
    }
}

// An unknown id is not an error: the loop does not run and the reply is a document with no cities
// in it. The other keyed documents below behave the same way. Exceptions pass to the caller, as
// there is no catch here.
void GetCatCiudades(Call& call) {
    db::Statement q = open_by_key(call, kCiudadSql, "CIUDAD_ID", "CiudadID");
    documents::XmlDocument doc = documents::XmlDocument::with_root("Ciudades");
    const auto list = documents::GetCiudades(doc);
    while (q.fetch()) {
        const auto item = list.Add();
        item.Set_Ciudad(rows::text(q, "CIUDAD"));
        item.Set_Estado(rows::text(q, "ESTADO"));
        item.Set_Pais(rows::text(q, "PAIS"));
        item.Set_Ciudad_Id(rows::integer(q, "CIUDAD_ID"));
        item.Set_Estado_Id(rows::integer(q, "ESTADO_ID"));
        item.Set_Pais_Id(rows::integer(q, "PAIS_ID"));
    }
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

// Text columns go through cleaned, so one stray separator in a stored name does not make the whole
// document invalid. The ids are integers and need no cleaning.
void GetCatFormaCobro(Call& call) {
    db::Statement q = open_by_key(call, kFormaCobroSql, "FORMA_COBRO_CC_ID", "FormaCobroCCid");
    documents::XmlDocument doc = documents::XmlDocument::with_root("FormasCobro");
    const auto list = documents::GetFormasCobro(doc);
    while (q.fetch()) {
        const auto item = list.Add();
        item.Set_Forma_cobro_id(rows::integer(q, "FORMA_COBRO_CC_ID"));
        item.Set_Nombre(cleaned(rows::text(q, "NOMBRE")));
        item.Set_Moneda_id(rows::integer(q, "MONEDA_ID"));
        item.Set_Manejo_refer(cleaned(rows::text(q, "MANEJO_REFER")));
        item.Set_Refer_obligatoria(cleaned(rows::text(q, "REFER_OBLIGATORIA")));
    }
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

void GetCatVisitaInefectiva(Call& call) {
    db::Statement q = open_by_key(call, kMotivoSql, "MOTIVO_INEFECTIVA_ID", "MotivoID");
    documents::XmlDocument doc = documents::XmlDocument::with_root("MotivosVisitasInefectivas");
    const auto list = documents::GetMotivosVisitasInefectivas(doc);
    while (q.fetch()) {
        const auto item = list.Add();
        item.Set_Motivo_inefectiva_id(rows::integer(q, "MOTIVO_INEFECTIVA_ID"));
        item.Set_Motivo(cleaned(rows::text(q, "MOTIVO")));
        item.Set_Tipo(cleaned(rows::text(q, "TIPO")));
    }
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

void GetCuentasBan(Call& call) {
    db::Statement q = open_by_key(call, kCuentaSql, "CUENTA_BAN_ID", "CuentaBanId");
    documents::XmlDocument doc = documents::XmlDocument::with_root("CuentasBancarias");
    const auto list = documents::GetCuentasBancarias(doc);
    // The key should match one row at most, but the loop handles zero and one alike without a
    // separate test for an empty result.
    while (q.fetch()) {
        const auto item = list.Add();
        item.Set_Cuenta_ban_id(rows::integer(q, "CUENTA_BAN_ID"));
        item.Set_Nombre(cleaned(rows::text(q, "NOMBRE")));
    }
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

void GetAlmacen(Call& call) {
    db::Statement q = open_by_key(call, kAlmacenSql, "ALMACEN_ID", "AlmacenId");
    documents::XmlDocument doc = documents::XmlDocument::with_root("ALMACENES");
    const auto list = documents::GetALMACENES(doc);
    while (q.fetch()) {
        const auto item = list.Add();
        // Reads from the row q is on at the time of the call, since q is captured by reference.
        // Use it for text columns only; the two ids are read through rows::integer. A new text
        // column should go through it too, so that it is cleaned like the rest.
        const auto text = [&](std::string_view column) { return cleaned(rows::text(q, column)); };
        item.Set_ALMACEN_ID(rows::integer(q, "ALMACEN_ID"));
        item.Set_NOMBRE(text("NOMBRE"));
        item.Set_NOMBRE_ABREV(text("NOMBRE_ABREV"));
        item.Set_ES_PPAL(text("ES_PPAL"));
        item.Set_ES_PREDET(text("ES_PREDET"));
        item.Set_CALLE(text("CALLE"));
        item.Set_NOMBRE_CALLE(text("NOMBRE_CALLE"));
        item.Set_NUM_EXTERIOR(text("NUM_EXTERIOR"));
        item.Set_NUM_INTERIOR(text("NUM_INTERIOR"));
        item.Set_COLONIA(text("COLONIA"));
        item.Set_POBLACION(text("POBLACION"));
        item.Set_REFERENCIA(text("REFERENCIA"));
        // CIUDAD_ID and CIUDAD are separate columns of ALMACENES, and both are sent as stored. The
        // city name is not looked up from the id.
        item.Set_CIUDAD_ID(rows::integer(q, "CIUDAD_ID"));
        item.Set_CODIGO_POSTAL(text("CODIGO_POSTAL"));
        item.Set_TELEFONO1(text("TELEFONO1"));
        item.Set_TELEFONO2(text("TELEFONO2"));
        item.Set_CIUDAD(text("CIUDAD"));
        item.Set_ESTADO(text("ESTADO"));
        item.Set_PAIS(text("PAIS"));
    }
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

}  // namespace velmor::server
