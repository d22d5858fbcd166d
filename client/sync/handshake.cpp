/*
 * Asks the server which agent a device serial belongs to and brings the local folio table into
 * line with the answer. SolicitarClaveAgente sends the request and passes the reply text to
 * LeerRespuestaClaAgente, which fills an AgentAnswer; both turn exceptions into an error text for
 * the caller. The series and the consecutive of that answer feed RegistrarSeries and
 * ActualizarConsecutivo, which write in the caller's transaction and leave the commit to it.
 * RegistrarSeries has to run first, because ActualizarConsecutivo updates the 'P' row but does not
 * create it.
 */
#include "client/sync/handshake.h"

#include <algorithm>

#include "client/client_error.h"
#include "messages/documents/respuestas.h"
#include "platform/text/numbers.h"

namespace velmor::sync {
namespace {

constexpr std::string_view kSelectSerie = "SELECT SERIE FROM KXRUTA_FOLIO WHERE TIPO = :TIPO";
constexpr std::string_view kInsertSerie =
    "INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES (:SERIE, 0, :TIPO)";
constexpr std::string_view kSelectOrderFolio =
    "SELECT SERIE, CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'";
constexpr std::string_view kSelectOrderFolios = "SELECT FOLIO FROM KXRUTA_PEDIDOS";
constexpr std::string_view kUpdateConsecutivo =
    "UPDATE KXRUTA_FOLIO SET CONSECUTIVO = :CONSECUTIVO WHERE TIPO = 'P'";

}  // namespace

// The fields are filled one after another, so an exception part-way leaves the earlier ones
// already set. Callers must go by the return value and not by whether a field has text.
bool LeerRespuestaClaAgente(std::string_view reply_text, AgentAnswer& a, std::string& error) {
    try {
        documents::XmlDocument doc{std::string(reply_text)};
        const auto r = documents::GetRespuestaClaAgente(doc);
        a.ClaveAgente = r.Get_ClaveAgente();
        a.SerieP = r.Get_SerieP();
        a.SerieC = r.Get_SerieC();
        a.ConsecutivoP = r.Get_ConsecutivoP();
        a.BaseDatos = r.Get_BaseDatos();
        a.AutCobros = r.Get_AutCobros();
        a.ActivarDepositos = r.Get_ActivarDepositos();
        a.SincronizarAlmacenes = r.Get_SincronizarAlmacenes();
        return true;
    } catch (const std::exception& e) {
        error = std::string("Error en al leer XML de respuesta pos:") + e.what();
        return false;
    }
}

HandshakeResult SolicitarClaveAgente(ServerLink& link, std::string_view serial) {
    HandshakeResult r;
    try {
        const HttpReply reply = link.send("GetClaveAgente", {std::string(serial)});
        if (reply.status != 200) {
            r.error =
                "Error en respuesta post " + std::to_string(reply.status) + " GetClaveAgente.";
            return r;
        }
        const PostResult judged = judge_reply(reply, link.last_url());
        std::string error;
        if (!LeerRespuestaClaAgente(judged.text, r.answer, error)) {
            r.error = "Error en respuesta xml post GetClaveAgente " + error + ".";
            // A server that answered with its own error text: that text is the reason.
            if (!judged.text.empty() && judged.text.front() != '<') {
                r.error += "\rDetalle: " + judged.text;
            }
            return r;
        }
        r.ok = true;
    } catch (const std::exception& e) {
        r.error = std::string("Error en al leer XML de GetClaveAgente.\r") + e.what();
    }
    return r;
}

std::string unknown_device_message(std::string_view serial, const AgentAnswer& a,
                                   std::string_view ip_servidor) {
    return "No es un usuario registrado.\rCódigo enviado: " + std::string(serial) + "\r" +
           "Código recibido: " + a.ClaveAgente + "\r" + "Servidor: " + std::string(ip_servidor) +
           "\r" + "Base de datos: " + a.BaseDatos + "\r" + "Autorización cobros: " + a.AutCobros +
           "\r" + "Activar depósitos: " + a.ActivarDepositos;
}

void RegistrarSeries(db::Transaction& tr, std::string_view serie_p, std::string_view serie_c) {
    // A series already stored wins over a different one in the answer. A new row starts at
    // consecutive 0, which ActualizarConsecutivo then raises for orders.
    for (const auto& [tipo, serie] : {std::pair{"P", serie_p}, std::pair{"C", serie_c}}) {
        db::Statement select(tr, kSelectSerie);
        select.set("TIPO", std::string_view(tipo));
        select.open();
        if (select.fetch()) {
            continue;
        }
        db::Statement insert(tr, kInsertSerie);
        insert.set("SERIE", serie).set("TIPO", std::string_view(tipo));
        insert.execute();
    }
}

// The result is the highest of three sources. With series "A", a received "12", a stored
// consecutive of 15 and local orders "A18" and "B40", the value goes 12, 15, 18; "B40" is of
// another series and does not count. Lowering the number would let the device issue a folio it has
// already used.
std::int64_t ActualizarConsecutivo(db::Transaction& tr, std::string_view consecutivo) {
    // An agent without orders in the ERP yet receives an empty consecutive: 0.
    const auto received =
        consecutivo.empty() ? std::optional<std::int64_t>(0) : text::parse_int(consecutivo);
    if (!received) {
        throw client::ClientError("El consecutivo recibido no es un número: " +
                                  std::string(consecutivo));
    }
    std::int64_t value = *received;
    std::string serie;
    db::Statement folio(tr, kSelectOrderFolio);
    folio.open();
    while (folio.fetch()) {
        serie = folio.get_text(0).value_or("");
        value = std::max<std::int64_t>(value, folio.get_int64(1).value_or(0));
    }
    db::Statement orders(tr, kSelectOrderFolios);
    orders.open();
    while (orders.fetch()) {
        const std::string f = orders.get_text(0).value_or("");
        // The folio must be longer than the series, so that something is left to read as a number.
        // A remainder that is not a number is passed over and fails nothing.
        if (f.size() > serie.size() && f.compare(0, serie.size(), serie) == 0) {
            if (const auto n = text::parse_int(std::string_view(f).substr(serie.size()))) {
                value = std::max(value, *n);
            }
        }
    }
    db::Statement update(tr, kUpdateConsecutivo);
    update.set("CONSECUTIVO", value);
    update.execute();
    return value;
}

}  // namespace velmor::sync
