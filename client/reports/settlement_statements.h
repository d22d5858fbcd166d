#pragma once
// The statements of the collections' print-outs, by the table they read: the settlement's
// scratch rows (KXRUTA_LIQUIDACION_COBRANZA), which its window shares, and the collection
// (KXRUTA_COBROS) of its ticket.
#include <string_view>

namespace velmor::client {

// KXRUTA_LIQUIDACION_COBRANZA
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

// KXRUTA_COBROS: the collection with its payment form's name and its customer.
inline constexpr std::string_view kCollectionViewSql =
    "SELECT A.*, F.NOMBRE AS FORMA_COBRO, C.*, C.NOMBRE AS CLIENTE, C.ESTATUS AS ESTATUS1, "
    "COALESCE(C.SALDO_POR_VENCER, 0) + COALESCE(C.SALDO_VENCIDO, 0) AS SALDO "
    "FROM KXRUTA_COBROS A "
    "LEFT JOIN KXRUTA_FORMAS_COBRO F ON F.FORMA_COBRO_ID = A.FORMA_COBRO_ID "
    "JOIN KXRUTA_CLIENTES C ON C.CLIENTE_ID = A.CLIENTE_ID "
    "WHERE A.COBRO_ID = :COBRO_ID";

}  // namespace velmor::client
