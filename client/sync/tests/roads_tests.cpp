// The two catalogue roads end alike: a device loaded once and brought up to date by an
// incremental run after changes at the office holds, in every column of every local table,
// what a device loaded afresh from the same company holds.
#include <gtest/gtest.h>

#include <map>

#include "client/sync/catalogue_roads.h"
#include "client/sync/tests/server_suite.h"
#include "platform/text/dates.h"
#include "testing/server.h"

namespace velmor::sync {
namespace {

using namespace testing;

// Every user table of a local database, read from the system tables: per table its rows as text,
// ordered by all their columns.
std::map<std::string, std::vector<std::string>> tables(db::Attachment& database) {
    // Every query of this function runs in this one transaction. The system tables are read first,
    // because the SELECT of each table is built from the column list they give.
    db::Transaction tr(database);
    std::map<std::string, std::vector<std::string>> columns;
    {
        // RDB$SYSTEM_FLAG = 0 leaves out Firebird's own tables, and RDB$VIEW_BLR IS NULL leaves
        // out views. The names are trimmed because the system tables pad them with blanks. Sorting
        // by RDB$FIELD_POSITION puts the cells of a row in the table's declared order, so its
        // first column comes first, and differences() pairs rows by that one.
        db::Statement q(tr,
                        "SELECT TRIM(R.RDB$RELATION_NAME), TRIM(F.RDB$FIELD_NAME), "
                        "T.RDB$FIELD_TYPE FROM RDB$RELATIONS R JOIN RDB$RELATION_FIELDS F ON "
                        "F.RDB$RELATION_NAME = R.RDB$RELATION_NAME JOIN RDB$FIELDS T ON "
                        "T.RDB$FIELD_NAME = F.RDB$FIELD_SOURCE WHERE R.RDB$SYSTEM_FLAG = 0 AND "
                        "R.RDB$VIEW_BLR IS NULL ORDER BY 1, F.RDB$FIELD_POSITION");
        q.open();
        while (q.fetch()) {
            // 261 is Firebird's field type for a BLOB, which is read through a cast below instead
            // of directly.
            const bool blob = q.get_int32(2).value_or(0) == 261;
            // The quotes make Firebird take the name exactly as stored, so a name in mixed case or
            // equal to a keyword still works.
            const std::string name = "\"" + q.get_text(1).value_or("") + "\"";
            // A BLOB takes part as text through its first 2000 characters; a change beyond them
            // does not show in the comparison. The cast also lets the column stand in the ORDER BY
            // by value like the others.
            columns[q.get_text(0).value_or("")].push_back(
                blob ? "CAST(SUBSTRING(" + name + " FROM 1 FOR 2000) AS VARCHAR(2000))" : name);
        }
    }
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [table, cols] : columns) {
        std::string select, order;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            select += (i ? ", " : "") + cols[i];
            // Sorting is by ordinal, so three columns give "1, 2, 3". This also serves the cast
            // expressions, which have no column name of their own, and makes the row order
            // independent of the order of insertion.
            order += (i ? ", " : "") + std::to_string(i + 1);
        }
        db::Statement q(tr, "SELECT " + select + " FROM \"" + table + "\" ORDER BY " + order);
        q.open();
        // The entry is made before any row is fetched, so an empty table is still in the result
        // and counts when the caller compares the two sets of tables.
        std::vector<std::string>& rows = out[table];
        while (q.fetch()) {
            std::string line;
            for (unsigned i = 0; i < cols.size(); ++i) {
                // Each cell carries its column, as in "CLIENTE_ID"=10|"NOMBRE"=Luz| with the
                // quotes kept, so a reported difference names the column by itself. The marker
                // <null> keeps NULL apart from an empty text.
                line += cols[i] + "=" + q.get_text(i).value_or("<null>") + "|";
            }
            rows.push_back(line);
        }
    }
    return out;
}

// The columns in which the rows of two tables differ, rows paired by their first column; a row
// of one side only is shown whole.
std::string differences(const std::vector<std::string>& got,
                        const std::vector<std::string>& expected) {
    // Cuts a row of tables() back into its cells. Every cell there ends with '|', the last one
    // too, so the loop ends at the last bar and yields no empty cell after it.
    auto split = [](const std::string& row) {
        std::vector<std::string> cells;
        for (std::size_t from = 0, to; (to = row.find('|', from)) != std::string::npos;
             from = to + 1) {
            cells.push_back(row.substr(from, to - from));
        }
        return cells;
    };
    // Multimaps, because the first column need not be unique: a table keyed by customer and
    // article repeats the customer in many rows.
    std::multimap<std::string, std::vector<std::string>> left, right;
    for (const std::string& row : got) {
        const auto cells = split(row);
        left.emplace(cells.at(0), cells);
    }
    for (const std::string& row : expected) {
        const auto cells = split(row);
        right.emplace(cells.at(0), cells);
    }
    std::string out;
    for (auto l = left.begin(); l != left.end(); ++l) {
        // The key is the whole first cell, column name included, and not just its value.
        auto r = right.find(l->first);
        if (r == right.end()) {
            // For an unpaired row the key cell alone is printed.
            out += "incremental only: " + l->first + "\n";
            continue;
        }
        // Both rows come from the same column list when the schemas agree. If the right row were
        // shorter, at() would throw instead of reading past its end.
        for (std::size_t i = 0; i < l->second.size(); ++i) {
            if (l->second[i] != r->second.at(i)) {
                out += l->first + ": incremental " + l->second[i] + ", first load " +
                       r->second.at(i) + "\n";
            }
        }
        // Erasing by iterator takes out just the row that was paired, so with a repeated key the
        // next left row meets another right row. Erasing by key would drop all of them and report
        // the remaining left rows as unmatched.
        right.erase(r);
    }
    // Whatever is still here found no partner in the loop above.
    for (const auto& [key, cells] : right) {
        out += "first load only: " + key + "\n";
    }
    return out;
}

// The base is a template on the suite itself, so its static server_ belongs to this suite alone.
// The server is started once and dropped by TearDownTestSuite, while the prompt, progress and
// hooks are new for each test.
class Roads : public ServerSuite<Roads> {
  protected:
    static void SetUpTestSuite() {
        // The catalogue sizes are chosen against the block size: at 9 to a block, 70 rows take
        // eight blocks, the last holding 7.
        start({.tag = "roads",
               .demo = erp::DemoSize{}.set_articles(70).set_customers(24).set_agents(2),
               .registros = "9"});  // several blocks of every large catalogue
    }

    // One full synchronisation of a device. The transport is new for each run; what lasts between
    // runs is in the LocalDatabase, its tables and its folder, so passing the same one again
    // continues from the earlier run, and passing a new one is a first load.
    RunResult run(LocalDatabase& local, Period period) {
        CurlTransport wire;
        return run_roads(local, wire, period,
                         {{"NuevoCliente", "S"}, {"SincronizarAlmacenes", "S"}});
    }

    // Reads one id from the server's database, not from a device. No row and NULL both give 0, and
    // MIN or MAX over nothing gives NULL, so a search without a match ends as 0 and is stopped by
    // the ASSERT_GT checks of the test.
    std::int32_t erp_id(const std::string& sql) {
        db::Transaction tr(server_->db());
        db::Statement q(tr, sql);
        q.open();
        return q.fetch() ? q.get_int32(0).value_or(0) : 0;
    }
};

// The order of steps is the point: load a device, change the company, update that device, and only
// then load a second one. Both have then read the same office data by different roads, so any cell
// that differs is something the incremental run missed or left behind.
TEST_F(Roads, AnIncrementalRunAfterOfficeChangesEndsAsAFreshFirstLoad) {
    ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
    LocalDatabase device;
    ASSERT_EQ(run(device, Period::CargaInicial).outcome, Outcome::Completed) << prompt.all();

    // The office's changes: prices, a customer's data, an article deleted and one made
    // inactive, a new customer with its key, visit day, principal address and a consignee.
    const std::int32_t cliente = erp_id(
        "SELECT MIN(CLIENTE_ID) FROM CLIENTES WHERE ESTATUS = 'A' AND VENDEDOR_ID IS NOT NULL");
    // The article to delete must not be a kit, a component of one or part of a sales document, so
    // that its removal leaves no such row pointing at it.
    const std::int32_t borrado = erp_id(
        "SELECT MAX(A.ARTICULO_ID) FROM ARTICULOS A WHERE A.ESTATUS = 'A' AND A.ES_JUEGO = 'N' "
        "AND NOT EXISTS (SELECT 1 FROM JUEGOS_DET J WHERE J.COMPONENTE_ID = A.ARTICULO_ID) AND "
        "NOT EXISTS (SELECT 1 FROM DOCTOS_VE_DET D WHERE D.ARTICULO_ID = A.ARTICULO_ID)");
    // The lowest matching id, where the deleted article takes the highest of its own search; the
    // check below makes sure they are two articles.
    const std::int32_t inactivo = erp_id(
        "SELECT MIN(A.ARTICULO_ID) FROM ARTICULOS A WHERE A.ESTATUS = 'A' AND A.ES_JUEGO = 'N' "
        "AND EXISTS (SELECT 1 FROM CLAVES_ARTICULOS K WHERE K.ARTICULO_ID = A.ARTICULO_ID)");
    // A customer of the device with a consignee, given low.
    const std::int32_t baja = std::stoi(
        device
            .scalar("SELECT MAX(CLIENTE_ID) FROM KXRUTA_DIRS_CLIENTES WHERE CLIENTE_ID <> " +
                    std::to_string(cliente))
            .value_or("0"));
    // Far past the highest id in use, so that this id and the next one, for the second new
    // customer, are both free.
    const std::int32_t nuevo = erp_id("SELECT MAX(CLIENTE_ID) + 1000 FROM CLIENTES");
    // An article that takes the alternate key of the next one and a promotion.
    const std::int32_t cambia = erp_id(
        "SELECT MIN(A.ARTICULO_ID) FROM ARTICULOS A WHERE A.ESTATUS = 'A' AND A.ARTICULO_ID > " +
        std::to_string(inactivo) +
        " AND EXISTS (SELECT 1 FROM CLAVES_ARTICULOS K WHERE K.ARTICULO_ID = A.ARTICULO_ID AND "
        "K.ROL_CLAVE_ART_ID = 18)");
    // The search starts above cambia, which itself starts above inactivo, so these three are
    // different articles in rising order.
    const std::int32_t cede = erp_id(
        "SELECT MIN(A.ARTICULO_ID) FROM ARTICULOS A WHERE A.ESTATUS = 'A' AND A.ARTICULO_ID > " +
        std::to_string(cambia) +
        " AND EXISTS (SELECT 1 FROM CLAVES_ARTICULOS K WHERE K.ARTICULO_ID = A.ARTICULO_ID AND "
        "K.ROL_CLAVE_ART_ID = 18)");
    // Serves the principal address; the consignee takes the id after it.
    const std::int32_t dir = erp_id("SELECT MAX(DIR_CLI_ID) + 1000 FROM DIRS_CLIENTES");
    const std::int32_t pol =
        erp_id("SELECT MAX(POLITICA_DSCTO_CLI_ID) + 1000 FROM POLITICAS_DSCTO_CLI");
    // An id of 0 would make its UPDATE or DELETE match nothing, and the two devices would then
    // agree without that change being tested. The test therefore stops here, before the office is
    // touched.
    ASSERT_GT(cliente, 0);
    ASSERT_GT(borrado, 0);
    ASSERT_GT(inactivo, 0);
    ASSERT_NE(borrado, inactivo);
    // cliente is the one that gets new data and baja the one given low, so they must differ. This
    // also stops the test when the device has no other customer with a consignee, since baja is
    // then 0.
    ASSERT_GT(baja, cliente);
    ASSERT_GT(cambia, 0);
    ASSERT_GT(cede, 0);
    const std::string c = std::to_string(cliente), n = std::to_string(nuevo),
                      d1 = std::to_string(dir), d2 = std::to_string(dir + 1),
                      n2 = std::to_string(nuevo + 1);
    // Some statements depend on earlier ones. The article cambia loses its own key of role 18
    // before it receives the one of cede, so it never holds two. The new customers come before the
    // keys, discounts and addresses that refer to them, and they copy currency, terms and seller
    // from cliente. Fields set to NULL matter as much as new values, since the incremental run
    // must clear them on the device as well.
    server_->execute({
        "UPDATE PRECIOS_ARTICULOS SET PRECIO = PRECIO + 1.25 WHERE MOD(ARTICULO_ID, 3) = 0",
        "UPDATE CLIENTES SET NOMBRE = NOMBRE || ' (nuevo)', NOTAS = NULL, CONTACTO1 = "
        "'Ana Ruiz', LIMITE_CREDITO = 123456.78 WHERE CLIENTE_ID = " +
            c,
        "DELETE FROM ARTICULOS WHERE ARTICULO_ID = " + std::to_string(borrado),
        "UPDATE CLIENTES SET ESTATUS = 'B' WHERE CLIENTE_ID = " + std::to_string(baja),
        // The last warehouse made the default one: kits' capacities list it first.
        "UPDATE ALMACENES SET ES_PREDET = IIF(ALMACEN_ID = (SELECT MAX(ALMACEN_ID) FROM "
        "ALMACENES), 'S', 'N')",
        // A city renamed, a consignee's address, a kit's units, a promotion, keys moved.
        "UPDATE CIUDADES SET NOMBRE = NOMBRE || ' Centro' WHERE CIUDAD_ID = (SELECT MIN("
        "CIUDAD_ID) FROM CIUDADES)",
        "UPDATE DIRS_CLIENTES SET TELEFONO1 = NULL, CALLE = 'Nueva 1' WHERE DIR_CLI_ID = (SELECT "
        "MIN(DIR_CLI_ID) FROM DIRS_CLIENTES WHERE ES_DIR_PPAL = 'N')",
        "UPDATE JUEGOS_DET SET UNIDADES = UNIDADES + 1 WHERE JUEGO_DET_ID = (SELECT "
        "MIN(JUEGO_DET_ID) FROM JUEGOS_DET)",
        "INSERT INTO POLITICAS_DSCTO_PROMO (POLITICA_DSCTO_PROMO_ID, ARTICULO_ID, DESCUENTO, "
        "ES_EXCLUSIVO, FECHA_INI, FECHA_FIN) VALUES (" +
            std::to_string(pol + 10) + ", " + std::to_string(cambia) +
            ", 7, 'N', CURRENT_DATE - 1, CURRENT_DATE + 10)",
        "DELETE FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = " + std::to_string(cambia) +
            " AND ROL_CLAVE_ART_ID = 18",
        "UPDATE CLAVES_ARTICULOS SET ARTICULO_ID = " + std::to_string(cambia) +
            " WHERE ARTICULO_ID = " + std::to_string(cede) + " AND ROL_CLAVE_ART_ID = 18",
        "UPDATE CLAVES_ARTICULOS SET CLAVE_ARTICULO = CLAVE_ARTICULO || 'N' WHERE ARTICULO_ID "
        "= " +
            std::to_string(cambia) + " AND ROL_CLAVE_ART_ID = 17",
        "UPDATE ARTICULOS SET ESTATUS = 'B' WHERE ARTICULO_ID = " + std::to_string(inactivo),
        "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, CONTACTO1, ESTATUS, CAUSA_SUSP, "
        "LIMITE_CREDITO, MONEDA_ID, COND_PAGO_ID, TIPO_CLIENTE_ID, ZONA_CLIENTE_ID, "
        "COBRADOR_ID, VENDEDOR_ID, PRECIO_EMPRESA_ID, NOTAS) SELECT " +
            n +
            ", 'Abarrotes La Nueva', NULL, 'A', NULL, 5000, MONEDA_ID, COND_PAGO_ID, NULL, "
            "ZONA_CLIENTE_ID, COBRADOR_ID, VENDEDOR_ID, PRECIO_EMPRESA_ID, NULL FROM CLIENTES "
            "WHERE CLIENTE_ID = " +
            c,
        // A second one with nothing but its name, terms and seller.
        "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, ESTATUS, MONEDA_ID, COND_PAGO_ID, "
        "VENDEDOR_ID) SELECT " +
            n2 +
            ", 'Kiosco Sin Datos', 'A', MONEDA_ID, COND_PAGO_ID, VENDEDOR_ID FROM CLIENTES "
            "WHERE CLIENTE_ID = " +
            c,
        "INSERT INTO CLAVES_CLIENTES (CLAVE_CLIENTE_ID, CLAVE_CLIENTE, CLIENTE_ID, "
        "ROL_CLAVE_CLI_ID) VALUES (" +
            n + ", 'CNUEVA', " + n + ", 2)",
        "INSERT INTO LIBRES_CLIENTES (CLIENTE_ID, DIA_DE_VISITA) VALUES (" + n + ", 3)",
        // Two general discounts, 10 % and 5 %: together 14.5 %.
        "INSERT INTO POLITICAS_DSCTO_CLI (POLITICA_DSCTO_CLI_ID, CLIENTE_ID, TIPO, ELEM_ID, "
        "DESCUENTO, ES_EXCLUSIVO, FECHA_INI) VALUES (" +
            std::to_string(pol) + ", " + n + ", 'B', NULL, 10, 'N', CURRENT_DATE - 30)",
        "INSERT INTO POLITICAS_DSCTO_CLI (POLITICA_DSCTO_CLI_ID, CLIENTE_ID, TIPO, ELEM_ID, "
        "DESCUENTO, ES_EXCLUSIVO, FECHA_INI) VALUES (" +
            std::to_string(pol + 1) + ", " + n + ", 'B', NULL, 5, 'N', CURRENT_DATE - 30)",
        "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, CIUDAD_ID, "
        "ESTADO_ID, PAIS_ID, ES_DIR_PPAL, USAR_PARA_ENVIOS, USAR_PARA_FACTURAR) SELECT " +
            d1 + ", " + n +
            ", 'Abarrotes La Nueva', 'Calle 5 112', CIUDAD_ID, ESTADO_ID, PAIS_ID, 'S', 'S', "
            "'S' FROM DIRS_CLIENTES WHERE CLIENTE_ID = " +
            c + " AND ES_DIR_PPAL = 'S'",
        "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, CIUDAD_ID, "
        "ESTADO_ID, PAIS_ID, ES_DIR_PPAL, USAR_PARA_ENVIOS, USAR_PARA_FACTURAR) SELECT " +
            d2 + ", " + n +
            ", 'Bodega La Nueva', NULL, CIUDAD_ID, ESTADO_ID, PAIS_ID, 'N', 'S', 'N' FROM "
            "DIRS_CLIENTES WHERE CLIENTE_ID = " +
            c + " AND ES_DIR_PPAL = 'S'",
    });

    // The fixture's prompt is shared by all runs of the test; clearing it keeps the messages of
    // the first load out of a later failure text.
    prompt.messages.clear();
    ASSERT_EQ(run(device, Period::UnDia).outcome, Outcome::Completed) << prompt.all();
    // Created after the changes, so its first load sees the company as it is now.
    LocalDatabase fresh;
    ASSERT_EQ(run(fresh, Period::CargaInicial).outcome, Outcome::Completed) << prompt.all();

    const auto got = tables(device.db());
    const auto expected = tables(fresh.db());
    // Equal counts, together with the lookup of each expected table below, mean that both devices
    // have the same set of tables.
    ASSERT_EQ(got.size(), expected.size());
    // Guards against a comparison that passes because hardly any table was read.
    EXPECT_GT(expected.size(), 10U);
    for (const auto& [table, rows] : expected) {
        // Must stop the test, because the at() calls below would throw for a table that is absent.
        ASSERT_TRUE(got.count(table)) << table;
        // Checked apart from the contents, so a failure tells at once whether rows are missing or
        // merely differ.
        EXPECT_EQ(got.at(table).size(), rows.size()) << table;
        EXPECT_EQ(differences(got.at(table), rows), "") << table;
    }
    // Kits able to be assembled in more than one warehouse, the default one first.
    EXPECT_GT(fresh.count("SELECT COUNT(*) FROM KXRUTA_ARTICULOS A WHERE A.ES_JUEGO = 'S' AND "
                          "A.ES_ALMACENABLE = 'N' AND A.NOMBRE_ALMACEN_2 IS NOT NULL AND "
                          "A.NOMBRE_ALMACEN_1 = (SELECT NOMBRE FROM KXRUTA_ALMACENES WHERE "
                          "ES_PREDET = 'S')"),
              0);
    // The changes reached both devices.
    EXPECT_EQ(device.count("SELECT COUNT(*) FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID IN (" +
                           std::to_string(borrado) + ", " + std::to_string(inactivo) + ")"),
              0);
    // The office has two address rows for this customer, the principal one and a consignee; one
    // row is expected in the device's table.
    EXPECT_EQ(device.count("SELECT COUNT(*) FROM KXRUTA_DIRS_CLIENTES WHERE CLIENTE_ID = " + n), 1);
    // The second customer has no key, address or discount of its own, so the count of 2 shows that
    // absent optional data does not keep a customer off the device.
    EXPECT_EQ(device.count("SELECT COUNT(*) FROM KXRUTA_CLIENTES WHERE CLIENTE_ID IN (" + n + ", " +
                           n2 + ")"),
              2);
    // A customer given low has to leave its dependent tables too, not just the customer table.
    for (const char* table : {"KXRUTA_CLIENTES", "KXRUTA_DIRS_CLIENTES", "KXRUTA_CLI_ARTS",
                              "KXRUTA_CLI_LINEA", "KXRUTA_CLI_GRUPO"}) {
        EXPECT_EQ(device.count("SELECT COUNT(*) FROM " + std::string(table) +
                               " WHERE CLIENTE_ID = " + std::to_string(baja)),
                  0)
            << table;
    }
    // The second discount applies to what the first leaves: 100 x 0.90 x 0.95 = 85.5, hence 14.5
    // and not 15. Joining both columns checks them at once, and a NULL in either would make the
    // whole text NULL and fail.
    EXPECT_EQ(device.scalar("SELECT DESCUENTO || ES_EXCLUSIVO FROM KXRUTA_CLIENTES WHERE "
                            "CLIENTE_ID = " +
                            n),
              "14.500000N");
    // Equality of the devices alone would also hold if neither had received the change, so one
    // edited value is checked by itself.
    EXPECT_EQ(device.scalar("SELECT CONTACTO1 FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = " + c),
              "Ana Ruiz");
}

}  // namespace
}  // namespace velmor::sync
