// The incremental road over a scripted server: the changed ids of each catalogue, one document
// per id, and the mended rules: a failed id list empties nothing, refilled tables keep their
// unchanged rows, consignees are matched by id, a key that moved does not block.
#include <gtest/gtest.h>

#include "client/sync/catalogue_roads.h"
#include "client/sync/tests/sync_support.h"
#include "platform/ini/ini.h"
#include "platform/text/dates.h"

namespace velmor::sync {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Builds the reply of an id-list request: ids({10, 11}) gives one RegistroID element for 10 and
// one for 11 inside IDS. An empty list still gives a well-formed document, which is how an
// unchanged catalogue differs from a failed request.
std::string ids(const std::vector<int>& list) {
    std::string xml = "<?xml version=\"1.0\"?><IDS>";
    for (int id : list) {
        xml += "<RegistroID>" + std::to_string(id) + "</RegistroID>";
    }
    return xml + "</IDS>";
}

using Fields = std::vector<std::pair<std::string, std::string>>;
// Builds a document holding one record: the fields of `fields`, then those of `more`, then `inner`
// as ready-made XML for nested elements. Names and values go in as they are, without escaping, so
// a value must not hold "<" or "&".
std::string item(const std::string& root, const std::string& tag, const Fields& fields,
                 const Fields& more = {}, const std::string& inner = {}) {
    std::string xml = "<" + root + "><" + tag + ">";
    for (const Fields* list : {&fields, &more}) {
        for (const auto& [k, v] : *list) {
            xml += "<" + k + ">" + v + "</" + k + ">";
        }
    }
    return xml + inner + "</" + tag + "></" + root + ">";
}

// Each test states what changed in `changed`, seeds the local tables and calls run(). The answers
// that capture `this` read the fixture's members when a request arrives, not when SetUp() runs, so
// a test can still alter them afterwards. A test that needs another reply replaces the entry in
// wire.answers.
class Incremental : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("VELMOR_REGISTRY", (local.folder() / "registry.ini").c_str(), 1);
        // The agent key answered here, A1, is also the section of Sincronizaciones.ini that the
        // tests read their markers from.
        wire.answers["GetClaveAgente"] = [](const Request&) {
            return HttpReply{200, agent_reply("A1", "N", "0")};
        };
        // The first parameter is the catalogue's name. A catalogue missing from `changed` gets
        // status 200 and an empty list, so a test names just those it cares about; one that is
        // present gets exactly its status and body, such as {500, "caido"}.
        wire.answers["GetListaIDs"] = [this](const Request& r) {
            const auto it = changed.find(r.params.at(0));
            if (it == changed.end()) {
                return HttpReply{200, ids({})};
            }
            return HttpReply{it->second.first, it->second.second};
        };
        wire.answers["GetCatVisitaInefectiva"] = [](const Request&) {
            return HttpReply{200, "<MotivosVisitasInefectivas/>"};
        };
        // The reply repeats the requested id as the record's own, so the ids a test lists decide
        // which rows are written: listing 5 produces row 5.
        wire.answers["GetCatFormaCobro"] = [](const Request& r) {
            return HttpReply{200, item("FormasCobro", "FormaCobro",
                                       {{"forma_cobro_id", r.params.at(0)},
                                        {"nombre", "Tarjeta"},
                                        {"moneda_id", "1"},
                                        {"manejo_refer", "N"},
                                        {"refer_obligatoria", "N"}})};
        };
        // Decimals are served with a point whatever the machine's locale. Days overdue are "2" for
        // every customer except 11, whose value comes from atraso_11 so that a test can send that
        // element empty.
        wire.answers["GetCatClientes"] = [this](const Request& r) {
            return HttpReply{200, item("Clientes", "Cliente",
                                       {{"cliente_id", r.params.at(0)},
                                        {"nombre", "Cliente " + r.params.at(0)},
                                        {"ventas", "10.5"},
                                        {"cobros", "0"},
                                        {"descuento", "2.25"},
                                        {"anticipos", "0"},
                                        {"credito_disponible", "150.75"},
                                        {"saldo_vencido", "0"},
                                        {"saldo_por_vencer", "0"},
                                        {"dias_atraso", r.params.at(0) == "11" ? atraso_11 : "2"},
                                        {"diaVisita", "3"},
                                        {"clave_cliente", "C1"}})};
        };
        // Two records for one customer: article 5 with 12.5, and one with article id 0 and no
        // customer id. The first test expects just "5:12.500000" in the table, so the second
        // record must be passed over without failing the step.
        wire.answers["GetCatCliArt"] = [](const Request& r) {
            return HttpReply{200, "<CliArts><CliArt><cliente_id>" + r.params.at(0) +
                                      "</cliente_id><articulo_id>5</articulo_id><descuento>12.5"
                                      "</descuento><es_exclusivo>N</es_exclusivo></CliArt>"
                                      "<CliArt><articulo_id>0</articulo_id><descuento>1"
                                      "</descuento></CliArt></CliArts>"};
        };
        // The second parameter chooses between two kinds of discount. "L" gets one line, LIMPIEZA,
        // which the first test looks for in KXRUTA_CLI_LINEA; any other value gets an empty
        // document, which must be accepted as no rows.
        wire.answers["GetCatCliLinGru"] = [](const Request& r) {
            if (r.params.at(1) == "L") {
                return HttpReply{200,
                                 "<CliLinGrus><CliLinGru><grupoLinea>LIMPIEZA</grupoLinea>"
                                 "<descuento>3</descuento><es_exclusivo>S</es_exclusivo>"
                                 "</CliLinGru></CliLinGrus>"};
            }
            return HttpReply{200, "<CliLinGrus/>"};
        };
        // The consignee keeps the requested id and belongs to customer 10 whatever is asked. Its
        // street is the text "SIN VALOR", which has to reach the table as NULL: the first test
        // reads "1Bodega nuevaNULL", that is one row, the new name and no street.
        wire.answers["GetCatDirsClientes"] = [](const Request& r) {
            return HttpReply{200, item("DirsClientes", "DirCliente",
                                       {{"cliente_id", "10"},
                                        {"nombre_consig", "Bodega nueva"},
                                        {"calle", "SIN VALOR"},
                                        {"dir_cli_id", r.params.at(0)}})};
        };
        // Every article is served with the same principal key, K1, so a device row that already
        // holds K1 under another id collides with the one being written. The alternate key differs
        // by id: article 3 gets A3.
        wire.answers["GetCatArticulos"] = [](const Request& r) {
            // Numeric fields that matter to no test by their amount, sent as zero. Zero is not
            // always stored as zero: the first test expects UMV and EXISTENCIA_ALM_1 to be NULL
            // after it.
            Fields numbers;
            for (const char* f : {"precio_2",         "precio_3",
                                  "precio_4",         "precio_5",
                                  "precio_1_imp",     "precio_2_imp",
                                  "precio_3_imp",     "precio_4_imp",
                                  "precio_5_imp",     "descuento_promo",
                                  "descuento_vol_1",  "descuento_vol_2",
                                  "descuento_vol_3",  "unidades_vol_1",
                                  "unidades_vol_2",   "unidades_vol_3",
                                  "existencia_alm_1", "existencia_alm_2",
                                  "existencia_alm_3", "descuento_maximo",
                                  "precio_1_imp2",    "precio_2_imp2",
                                  "precio_3_imp2",    "precio_4_imp2",
                                  "precio_5_imp2",    "Umv"}) {
                numbers.emplace_back(f, "0");
            }
            return HttpReply{200,
                             item("Articulos", "articulo",
                                  {{"articulo_id", r.params.at(0)},
                                   {"nombre", "Jabón"},
                                   {"contenido_unidad_compra", "12"},
                                   {"clave_articulo_principal", "K1"},
                                   {"clave_articulo_alterna", "A" + r.params.at(0)},
                                   {"precio_1", "10.25"},
                                   {"Estatus", "A"},
                                   {"EsJuego", "S"},
                                   {"EsAlmacenable", "N"},
                                   {"FactorVenta", "2.5"}},
                                  numbers,
                                  "<Componentes><Componente><Articulo_id>" + r.params.at(0) +
                                      "</Articulo_id><Componente_id>9</Componente_id><Unidades>1.5"
                                      "</Unidades></Componente></Componentes>")};
        };
    }

    // Builds the settings, the program values and the driver anew on each call. A second run in
    // the same test therefore knows of the first one only through the local database and the
    // marker file, as after a restart of the program; that is what makes the resume test
    // meaningful.
    RunResult run() {
        const fs::path ini = local.folder() / "Conexion.ini";
        write_settings(ini, "http://servidor/", {{"NuevoCliente", "N"}});
        client::ProgramValues values;
        values.settings = client::load_settings(ini).value();
        values.NoSerie = "DEMO-0001";
        values.FechaOperacion = text::now_local();
        SyncDriver driver(wire, local.db(), values, ini, local.folder() / "Sincronizaciones.ini",
                          prompt, progress, hooks);
        add_catalogue_roads(driver);
        return driver.SincronizarTodo(Period::UnaSemana);
    }
    // The first value of the query as text, or "NULL" when there is none. LIST over an empty table
    // yields NULL, so an expected "NULL" there means no rows are left.
    std::string value(const std::string& sql) { return local.scalar(sql).value_or("NULL"); }

    LocalDatabase local;
    FakeTransport wire;
    RecordingPrompt prompt;
    NullProgress progress;
    RecordingHooks hooks;
    // Catalogue name to the HTTP status and body of its id list.
    std::map<std::string, std::pair<int, std::string>> changed;
    std::string atraso_11 = "2";
};

// Seeds one row per table that the run must keep, update or replace, then compares each table with
// what should remain. Rows whose ids are not listed must survive, since the id list holds the
// changed records and not the whole catalogue.
TEST_F(Incremental, ChangedRecordsAreWrittenAndTheRestOfEachTableStays) {
    // Payment form 1 is not in the list below, which names 5 alone, so both must be there at the
    // end: "1,5".
    local.execute(
        "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE) VALUES (1, 'Efectivo')");
    // Customer 10 already exists and 11 does not, so the same step has to update one row and
    // insert another.
    local.execute(
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, DIAS_ATRASO) VALUES (10, 'x', 4)");
    // An old discount of customer 10 on article 7. The server now answers with article 5 only, so
    // this row must go: the discounts of a listed customer are replaced as a set, not merged.
    local.execute(
        "INSERT INTO KXRUTA_CLI_ARTS (CLIENTE_ID, ARTICULO_ID, DESCUENTO) VALUES (10, 7, 1)");
    // Same id as the served consignee but another name. Matching by name would leave two rows,
    // 'Bodega' and 'Bodega nueva'.
    local.execute(
        "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG) VALUES (100, 10, "
        "'Bodega')");
    // Article 2 holds key K1 and is not itself listed as changed, so nothing in its own record
    // would release the key before article 3 arrives with it.
    local.execute(
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, UNIDADES) "
        "VALUES (2, 'Otro', 'K1', 4)");
    changed["FORMAS_COBRO"] = {200, ids({5})};
    changed["CLIENTES"] = {200, ids({10, 11})};
    // Takes effect although SetUp() has already run, because the customer answer reads this member
    // at request time. Customer 11 is then served with an empty dias_atraso.
    atraso_11.clear();
    changed["DIRS_CLIENTES"] = {200, ids({100})};
    changed["ARTICULOS"] = {200, ids({3})};
    ASSERT_EQ(run().outcome, Outcome::Completed) << prompt.all();

    EXPECT_EQ(value("SELECT LIST(FORMA_COBRO_ID) FROM (SELECT FORMA_COBRO_ID FROM "
                    "KXRUTA_FORMAS_COBRO ORDER BY 1)"),
              "1,5");
    // Customers: numbers read with "."; a new one without days overdue has no key either.
    EXPECT_EQ(value("SELECT VENTAS || '|' || DESCUENTO || '|' || CREDITO_DISPONIBLE || '|' || "
                    "DIA_DE_VISITA FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = 11"),
              "10.50|2.250000|150.75|3");
    // The server does send the key C1 for customer 11, yet the row must not have it: the empty
    // days overdue become NULL, shown as -1, and the key is left out with them, giving "-1NULL".
    EXPECT_EQ(value("SELECT COALESCE(DIAS_ATRASO, -1) || COALESCE(CLAVE_CLIENTE, 'NULL') FROM "
                    "KXRUTA_CLIENTES WHERE CLIENTE_ID = 11"),
              "-1NULL");
    EXPECT_EQ(value("SELECT LIST(ARTICULO_ID || ':' || DESCUENTO) FROM KXRUTA_CLI_ARTS WHERE "
                    "CLIENTE_ID = 10"),
              "5:12.500000");
    EXPECT_EQ(value("SELECT LIST(LINEA_ARTICULO) FROM KXRUTA_CLI_LINEA WHERE CLIENTE_ID = 11"),
              "LIMPIEZA");
    // The renamed consignee is the same row.
    EXPECT_EQ(value("SELECT COUNT(*) || NOMBRE_CONSIG || COALESCE(CALLE, 'NULL') FROM "
                    "KXRUTA_DIRS_CLIENTES GROUP BY NOMBRE_CONSIG, CALLE"),
              "1Bodega nuevaNULL");
    // The key moved from article 2 to article 3; the kit's components are written; the
    // capture's scratch units and empty stock slots stay empty, as a first load leaves them.
    EXPECT_EQ(value("SELECT CLAVE_ARTICULO_PRINCIPAL || '|' || FACTOR_VENTA || '|' || "
                    "IIF(UNIDADES IS NULL AND UMV IS NULL AND EXISTENCIA_ALM_1 IS NULL AND "
                    "NOMBRE_ALMACEN_1 IS NULL, 'vacios', 'no') FROM KXRUTA_ARTICULOS WHERE "
                    "ARTICULO_ID = 3"),
              "K1|2.50000|vacios");
    // Article 2 stays on the device and loses just the key, which is what lets article 3 be
    // written.
    EXPECT_EQ(value("SELECT COALESCE(CLAVE_ARTICULO_PRINCIPAL, 'NULL') FROM KXRUTA_ARTICULOS "
                    "WHERE ARTICULO_ID = 2"),
              "NULL");
    EXPECT_EQ(value("SELECT COMPONENTE_ID || ':' || UNIDADES FROM KXRUTA_JUEGOS_DET"), "9:1.50000");
    // A completed run leaves no catalogue named in the marker, so there is no step to resume.
    EXPECT_EQ(ini::IniFile::load(local.folder() / "Sincronizaciones.ini").read("A1", "CATALOGO"),
              "");
}

// A listed article the server no longer has, or has no longer active, leaves the device with
// its kit rows; one that a local order still names stays, with the office's status.
TEST_F(Incremental, DeletedAndInactiveArticlesLeaveTheDevice) {
    // Three active articles, each with one kit row, for three outcomes: 4 is gone from the server,
    // 5 is no longer active, and 6 is no longer active but is named by an order line.
    for (const char* id : {"4", "5", "6"}) {
        local.execute(std::string("INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS) "
                                  "VALUES (") +
                      id + ", 'Viejo', 'A')");
        local.execute(
            std::string("INSERT INTO KXRUTA_JUEGOS_DET (ARTICULO_ID, COMPONENTE_ID, UNIDADES) "
                        "VALUES (") +
            id + ", 9, 1)");
    }
    local.execute(
        "INSERT INTO KXRUTA_PEDIDOS_SUB_DET (PEDIDO_SUB_DET_ID, ARTICULO_ID) VALUES (1, 6)");
    changed["ARTICULOS"] = {200, ids({4, 5, 6})};
    // A copy of the fixture's answer, taken before the entry is replaced and captured by value, so
    // that the new answer can call the old one.
    const FakeTransport::Answer served = wire.answers["GetCatArticulos"];
    wire.answers["GetCatArticulos"] = [served](const Request& r) {
        if (r.params.at(0) == "4") {
            return HttpReply{200, "<Articulos></Articulos>"};
        }
        HttpReply reply = served(r);
        // The text sought is 20 characters long, hence the 20 in the replacement. It must match
        // what item() writes for Estatus; if it were not found, replace() would throw on the
        // position.
        const std::size_t at = reply.body.find("<Estatus>A</Estatus>");
        reply.body.replace(at, 20, "<Estatus>B</Estatus>");
        return reply;
    };
    ASSERT_EQ(run().outcome, Outcome::Completed) << prompt.all();
    // Articles 4 and 5 are deleted; 6 stays with the served status B in place of its seeded A.
    EXPECT_EQ(value("SELECT LIST(ARTICULO_ID || ESTATUS) FROM KXRUTA_ARTICULOS"), "6B");
    // The kit rows go for all three, including article 6, whose own row stays and whose reply
    // still lists a component.
    EXPECT_EQ(value("SELECT LIST(ARTICULO_ID) FROM KXRUTA_JUEGOS_DET"), "NULL");
}

// Had the failed list been taken for an empty or a full one, the table could have been cleared.
// The run must stop instead, with row 1 still there.
TEST_F(Incremental, AFailedIdListFailsItsStepAndEmptiesNothing) {
    local.execute(
        "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE) VALUES (1, 'Efectivo')");
    changed["FORMAS_COBRO"] = {500, "caido"};
    ASSERT_EQ(run().outcome, Outcome::Stopped);
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_FORMAS_COBRO"), 1);
    // The cause, with the HTTP status, may be in any of the messages shown; the name of the failed
    // step has to be in the last one.
    EXPECT_NE(prompt.all().find("Ocurrió un error al solicitar el catálogo.\rError: Error en "
                                "respuesta post: 500"),
              std::string::npos)
        << prompt.all();
    EXPECT_NE(prompt.messages.back().find(
                  "Ocurrió un error al actualizar el catálogo de Formas de cobro."),
              std::string::npos)
        << prompt.all();
}

// Customers 10 and 11 are good and 12 is not, which leaves the step half done. The second run must
// continue from there and not from the first catalogue.
TEST_F(Incremental, ARecordThatFailsStopsTheStepAndTheNextRunResumesAfterTheLastWritten) {
    changed["CLIENTES"] = {200, ids({10, 11, 12})};
    const FakeTransport::Answer served = wire.answers["GetCatClientes"];
    // Customer 12 answers with status 200 and a cliente_id of "x", which is no number: the failure
    // lies in the record, not in the request.
    wire.answers["GetCatClientes"] = [served](const Request& r) {
        return r.params.at(0) == "12" ? HttpReply{200,
                                                  "<Clientes><Cliente><cliente_id>x"
                                                  "</cliente_id></Cliente></Clientes>"}
                                      : served(r);
    };
    ASSERT_EQ(run().outcome, Outcome::Stopped);
    // The records before the bad one stay written; the failure does not undo the step.
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLIENTES"), 2);
    // The marker holds the step, the last id written and how many were written: CLIENTES, 11 and
    // 2.
    const ini::IniFile m = ini::IniFile::load(local.folder() / "Sincronizaciones.ini");
    EXPECT_EQ(m.read("A1", "CATALOGO"), "CLIENTES");
    EXPECT_EQ(m.read("A1", "ID"), "11");
    EXPECT_EQ(m.read("A1", "NUM_REGISTRO"), "2");
    // Forgets the first run's requests, so that the index below counts from the start of the
    // second.
    wire.requests.clear();
    wire.answers["GetCatClientes"] = served;
    ASSERT_EQ(run().outcome, Outcome::Completed) << prompt.all();
    const Request* list = wire.last("GetListaIDs");
    ASSERT_NE(list, nullptr);
    // The second request of the resumed run is already the customers' list, with 11 as the id to
    // continue after, so at most one request comes before it. The scripted server ignores that id
    // and sends all three again; what is checked is the request.
    EXPECT_EQ(wire.requests.at(1).params, (std::vector<std::string>{"CLIENTES", "A1", "7", "11"}));
}

}  // namespace
}  // namespace velmor::sync
