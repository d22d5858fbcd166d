#pragma once
// A local database for the collections' tests: two customers (one without seller and zone),
// three payment forms, two bank accounts and the collection series "A" at 41.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace velmor::client::collections::testing {

// Customer 1 "ABARROTES LUPITA" (seller "V1", zone "NORTE", balance 300 + 200, status B with a
// cause); customer 2 "MISCELANEA SOL" without seller and zone.
// Forms: 1 "Efectivo", 2 "Cheque nominativo", 3 "Transferencia" (reference used and required).
// Accounts: 7 "Banco Uno", 8 "Banco Dos".
inline const std::vector<std::string> kFixture = {
    "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, CLAVE_CLIENTE, NOMBRE, VENDEDOR, ZONA_CLIENTE, "
    "ESTATUS, CAUSA_SUSP, SALDO_POR_VENCER, SALDO_VENCIDO) VALUES (1, 'C1', 'ABARROTES LUPITA', "
    "'V1', 'NORTE', 'B', 'Falta de pago', 300, 200)",
    "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, CLAVE_CLIENTE, NOMBRE, ESTATUS) VALUES (2, 'C2', "
    "'MISCELANEA SOL', 'A')",
    "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE, MANEJO_REFER, REFER_OBLIGATORIA) "
    "VALUES (1, 'Efectivo', 'N', 'N')",
    "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE, MANEJO_REFER, REFER_OBLIGATORIA) "
    "VALUES (2, 'Cheque nominativo', 'N', 'N')",
    "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE, MANEJO_REFER, REFER_OBLIGATORIA) "
    "VALUES (3, 'Transferencia', 'S', 'S')",
    "INSERT INTO KXRUTA_CUENTAS_BANCARIAS (CUENTA_BAN_ID, NOMBRE) VALUES (7, 'Banco Uno')",
    "INSERT INTO KXRUTA_CUENTAS_BANCARIAS (CUENTA_BAN_ID, NOMBRE) VALUES (8, 'Banco Dos')",
    "INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('A', 41, 'C')",
    "INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('P', 4, 'P')",
};

inline void load_fixture(db::Attachment& database) {
    db::Transaction t(database);
    for (const std::string& sql : kFixture)
        t.execute(sql);
    t.commit();
}

// The first column of the first row as text: "<null>" for NULL, "<none>" without rows.
inline std::string first_text(db::Transaction& transaction, const std::string& sql) {
    db::Statement s(transaction, sql);
    s.open();
    return s.fetch() ? s.get_text(0).value_or("<null>") : "<none>";
}

// The same in a transaction of its own: what is committed.
inline std::string committed_text(db::Attachment& database, const std::string& sql) {
    db::Transaction other(database);
    return first_text(other, sql);
}

// A committed collection dated days from today.
inline std::string cobro_sql(std::int64_t id, std::int64_t cliente, std::int64_t forma,
                             const std::string& importe, int days = 0,
                             const std::string& extra_cols = "",
                             const std::string& extra_vals = "") {
    return "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, APLICACION, FOLIO, CLIENTE_ID, IMPORTE, "
           "FORMA_COBRO_ID, ANTICIPO, ESTATUS, VISITA_ID" +
           extra_cols + ") VALUES (" + std::to_string(id) + ", CURRENT_DATE + " +
           std::to_string(days) + ", CURRENT_DATE, 'X" + std::to_string(id) + "', " +
           std::to_string(cliente) + ", " + importe + ", " + std::to_string(forma) + ", 0, 'N', 0" +
           extra_vals + ")";
}

}  // namespace velmor::client::collections::testing
