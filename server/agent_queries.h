#pragma once
// The statements of the agent handshake.
#include <string_view>

namespace velmor::server {

inline constexpr std::string_view kAgentSql =
    "SELECT CLAVE, SERIE_PEDIDOS, SERIE_COBROS, AUT_COBROS, SINCRONIZAR_ALMACENES "
    "FROM KXRUTA_AGENTES WHERE NUMERO_SERIE = :NUMERO_SERIE";
// The result column of the maximum is named "MAX" by the engine.
inline constexpr std::string_view kMaxFolioSql =
    "SELECT MAX(FOLIO) FROM DOCTOS_VE WHERE TIPO_DOCTO = 'P' AND FOLIO LIKE :SERIE_PEDIDO";
inline constexpr std::string_view kDepositsSql =
    "SELECT ELEMENTO_ID, VALOR FROM REGISTRY WHERE NOMBRE = 'INTEG_BA_CC'";

}  // namespace velmor::server
