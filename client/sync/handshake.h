#pragma once
// The agent handshake: the device serial sent to GetClaveAgente, the RespuestaClaAgente read
// back, and what the client stores of it (folio rows, order consecutive).
#include <string>
#include <string_view>

#include "client/sync/transport.h"
#include "platform/db/db.h"

namespace velmor::sync {

struct AgentAnswer {
    std::string ClaveAgente;
    std::string SerieP;
    std::string SerieC;
    std::string ConsecutivoP;
    std::string BaseDatos;
    std::string AutCobros;
    std::string ActivarDepositos;
    std::string SincronizarAlmacenes;

    // The agent works with deposits: their upload and the bank accounts' catalogue.
    bool deposits_enabled() const { return ActivarDepositos == "S"; }
};

struct HandshakeResult {
    bool ok = false;
    AgentAnswer answer;
    std::string error;  // shown after "Error: "
};

// Reads a RespuestaClaAgente reply; false with "Error en al leer XML de respuesta pos:" + the
// reader's message.
bool LeerRespuestaClaAgente(std::string_view reply_text, AgentAnswer& answer, std::string& error);

// GetClaveAgente with the serial. Failures: "Error en respuesta post " + status +
// " GetClaveAgente."; "Error en respuesta xml post GetClaveAgente " + reader's error + ".";
// "Error en al leer XML de GetClaveAgente.\r" + message (no reply, any other error).
HandshakeResult SolicitarClaveAgente(ServerLink& link, std::string_view serial);

// The message of a device the server does not know.
std::string unknown_device_message(std::string_view serial, const AgentAnswer& answer,
                                   std::string_view ip_servidor);

// Creates the missing KXRUTA_FOLIO rows ('P' orders, 'C' collections); existing rows stay.
void RegistrarSeries(db::Transaction& transaction, std::string_view serie_p,
                     std::string_view serie_c);

// Sets the order consecutive to the received one, never below the last number the device has
// already used (its current consecutive or the number of any local order folio of the series).
// Returns the consecutive set. An empty text counts as 0; ClientError when the received text is
// not a number.
std::int64_t ActualizarConsecutivo(db::Transaction& transaction, std::string_view consecutivo);

}  // namespace velmor::sync
