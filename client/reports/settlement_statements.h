#pragma once
// The statements on the settlement's scratch rows (KXRUTA_LIQUIDACION_COBRANZA) that its window
// and its print-out share.
#include <string_view>

namespace velmor::client {

inline constexpr std::string_view kSettlementRowsSql =
    "SELECT * FROM KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = :PROCESO_ID "
    "ORDER BY LIQUIDACION_COBRANZA_ID";

inline constexpr std::string_view kSettlementPerFormSql =
    "SELECT FORMA_COBRO, COUNT(*) AS NUMERO, SUM(IMPORTE_PAGO) AS IMPORTE_PAGO "
    "FROM KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = :PROCESO_ID AND COBRO_ID <> 0 "
    "GROUP BY FORMA_COBRO ORDER BY FORMA_COBRO";

inline constexpr std::string_view kSettlementTotalSql =
    "SELECT COUNT(*) AS NUMERO, SUM(IMPORTE_PAGO) AS IMPORTE_PAGO "
    "FROM KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = :PROCESO_ID AND COBRO_ID <> 0";

}  // namespace velmor::client
