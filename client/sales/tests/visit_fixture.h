/*
 * Extends the base fixture's data and gives each test one transaction, one set of program values
 * and, on request, an order editor built on both. The extra rows are committed once for the suite,
 * so transactions opened later can read them. Tests then read back either through their own
 * transaction, which sees pending work, or through a second one, which sees only what was
 * committed.
 */
#pragma once
// The editors' fixture with, beside it, stock, consignees, reasons and a second customer; a suite
// over it with an order editor and the readers of a first value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/sales/document_editor.h"
#include "platform/ui/grid_model.h"
#include "platform/ui/messages.h"
#include "sales_fixture.h"
#include "testing/local_suite.h"

namespace velmor::client::sales::testing {

inline Decimal d(std::string_view s) {
    return Decimal::parse_or_throw(s);
}

// Gives -1 both when no row comes back and when the first column is NULL, so a COUNT of 0 stays
// distinct from a missing value.
inline std::int64_t scalar(db::Transaction& t, const std::string& sql) {
    db::Statement s(t, sql);
    s.open();
    return s.fetch() ? s.get_int64(0).value_or(-1) : -1;
}

// Order matters: the first UPDATE zeroes the stock of the articles already there, the next two
// then set 4 for article 20 and 7 for article 10. Articles 60 and 70 are inserted afterwards
// without stock columns, so a search shows their stock blank, not 0.00.
inline const std::vector<std::string> kVisitFixture = {
    "UPDATE KXRUTA_ARTICULOS SET EXISTENCIA_ALM_1 = 0, EXISTENCIA_ALM_2 = 0, EXISTENCIA_ALM_3 = "
    "0, NOMBRE_ALMACEN_1 = 'CENTRAL', NOMBRE_ALMACEN_2 = 'NORTE', NOMBRE_ALMACEN_3 = 'SUR'",
    "UPDATE KXRUTA_ARTICULOS SET EXISTENCIA_ALM_2 = 4 WHERE ARTICULO_ID = 20",
    "UPDATE KXRUTA_ARTICULOS SET EXISTENCIA_ALM_1 = 7 WHERE ARTICULO_ID = 10",
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
    "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, APLICAR_FACTOR_VENTA, FACTOR_VENTA) VALUES (60, "
    "'CLAVO ACERO GALV', 'CLAVELARGA-123456789', 'A', 'General', 3, 3.48, 'S', 12)",
    "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ESTATUS, "
    "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP) VALUES (70, 'CINTA GRIS', 'CG70', 'A', 'General', "
    "5, -1)",
    "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, RFC_CURP, "
    "ES_DIR_PPAL) VALUES (100, 1, 'MATRIZ', 'AV. UNO 1', 'RFC1', 'S')",
    "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, RFC_CURP, "
    "ES_DIR_PPAL) VALUES (101, 1, 'BODEGA', 'CALLE DOS 2', 'RFC2', 'N')",
    "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, RFC_CURP, "
    "ES_DIR_PPAL) VALUES (102, 1, 'SUCURSAL', 'CALLE TRES 3', 'RFC3', 'N')",
    "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ESTATUS, CREDITO_DISPONIBLE, "
    "SALDO_VENCIDO, SALDO_POR_VENCER) VALUES (2, 'CLIENTE DOS', 'A', 1000, 0, 0)",
    "UPDATE KXRUTA_CLIENTES SET ESTATUS = 'A' WHERE CLIENTE_ID = 1",
    "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) VALUES (5, "
    "'Sin dinero', 'C')",
    "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) VALUES (6, "
    "'Tiene surtido', 'P')",
    "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) VALUES (7, "
    "'Cerrado', 'P')",
};

class Visit : public testkit::LocalDatabaseSuite<Visit, kFixture> {
  protected:
    // Hides the base's function of the same name, so the base's has to be called here, and first:
    // the statements below update its articles and customer 1.
    static void SetUpTestSuite() {
        LocalDatabaseSuite::SetUpTestSuite();
        db::Transaction t(local_->attachment());
        for (const std::string& sql : kVisitFixture)
            t.execute(sql);
        t.commit();
    }

    // Replaces the previous editor, so a reference from an earlier call dangles. Customer and
    // visit are set before the document is initialised.
    DocumentEditor& order(std::int64_t visita = 0) {
        editor = std::make_unique<DocumentEditor>(kPedido, transaction, values);
        editor->IdCliente = 1;
        editor->IdVisita = visita;
        editor->InicializaDocumento();
        return *editor;
    }
    std::int64_t count(const std::string& sql) { return scalar(transaction, sql); }
    // What another transaction sees: what was committed.
    std::int64_t committed(const std::string& sql) {
        db::Transaction other(local_->attachment());
        return scalar(other, sql);
    }
    // Inside a test this name hides the free function for notices, which is why tests write
    // testing::texts for those.
    static QStringList texts(const ui::QueryModel& m, std::string_view field) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << QString::fromStdString(m.text_value(r, field));
        return out;
    }
    // Keeps row order, so comparisons also check sorting; a NULL id becomes 0.
    template <class Model>
    static std::vector<std::int64_t> ids(const Model& m) {
        std::vector<std::int64_t> out;
        for (int r = 0; r < m.rowCount(); ++r)
            out.push_back(m.int_value(r, "ARTICULO_ID").value_or(0));
        return out;
    }

    db::Transaction transaction{local_->attachment()};
    ProgramValues values;
    ui::MessageRecorder messages;
    // Declared last, hence destroyed before the transaction and values it was built with.
    std::unique_ptr<DocumentEditor> editor;
};

}  // namespace velmor::client::sales::testing
