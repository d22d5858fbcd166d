// The driver over a recording transport and a real local database: which requests each button
// makes, what it writes back, and the mended rules of the uploads.
#include <gtest/gtest.h>

#include "client/sync/driver.h"
#include "client/sync/tests/sync_support.h"
#include "client/sync/uploads_common.h"
#include "platform/ini/ini.h"
#include "platform/text/dates.h"

namespace velmor::sync {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Echoes the uploaded document, as the server answers collections and deposits.
HttpReply echo(const Request& r) {
    // The reply carries the decoded text, not the parameter as it was sent. A request without
    // parameters makes at(0) throw.
    return {200, decoded_document(r.params.at(0))};
}

// Holds one local database, one fake server and one set of recorders for a whole test. Several
// drivers may be built over them in turn, so statuses, requests and messages pile up from run to
// run. A test that looks at a single run clears wire.requests and prompt.messages first, or reads
// only the last entry.
class DriverTest : public ::testing::Test {
  protected:
    // Sets the answers under which the documents of seed_day all end confirmed. A test then
    // replaces the one answer it is about, by method name. VELMOR_REGISTRY is set before a driver
    // exists and points into the folder of this test's database.
    void SetUp() override {
        ::setenv("VELMOR_REGISTRY", (local.folder() / "registry.ini").c_str(), 1);
        keys = {{"ClaveAgente", "viejo"}, {"SincronizarAlmacenes", "N"}};
        // The lambda holds this, so activar and consecutivo are read when the request arrives. A
        // test may change them after SetUp, even between two runs.
        wire.answers["GetClaveAgente"] = [this](const Request&) {
            return HttpReply{200, agent_reply("A1", activar, consecutivo)};
        };
        wire.answers["InsertaPedidos"] = [](const Request&) { return HttpReply{200, "1"}; };
        // 116 is the seeded order's net amount of 100 plus its taxes of 16. With the S beside it,
        // the order ends as C.
        wire.answers["VerificaPedido"] = [](const Request&) {
            return HttpReply{200, generic_reply("116", "S")};
        };
        wire.answers["InsertaCobros"] = echo;
        // 100 is the seeded collection's amount of 75 plus its advance of 25.
        wire.answers["VerificarCR"] = [](const Request&) {
            return HttpReply{200, generic_reply("100", "S")};
        };
        wire.answers["Visitas"] = [](const Request&) { return HttpReply{200, "1"}; };
        wire.answers["InsertaDepositos"] = echo;
        // A deposit is confirmed by the S alone; no amount comes back to be compared.
        wire.answers["VerificarDep"] = [](const Request&) {
            return HttpReply{200, generic_reply("S", "")};
        };
        // Each accepted customer gets the next number, from 5001 on, and the body of the reply is
        // that number as plain text.
        wire.answers["InsertaClientes"] = [this](const Request&) {
            return HttpReply{200, std::to_string(next_customer_id++)};
        };
        wire.answers["InsertaDirsClientes"] = [](const Request&) { return HttpReply{200, "7001"}; };
    }

    fs::path ini() const { return local.folder() / "Conexion.ini"; }
    fs::path markers() const { return local.folder() / "Sincronizaciones.ini"; }

    // Writes the settings file from keys and loads it again, so changes to keys must come before
    // this call. The markers file is left as it is, and a marker left by one driver is therefore
    // found by the next. The driver works on the fixture's own transport, prompt and hooks, where
    // the test reads the results. An empty markers_file means the usual path.
    SyncDriver driver(const fs::path& markers_file = {}) {
        write_settings(ini(), "http://servidor/", keys);
        client::ProgramValues values;
        values.settings = client::load_settings(ini()).value();
        values.NoSerie = "DEMO-0001";
        values.FechaOperacion = text::now_local();
        return SyncDriver(wire, local.db(), values, ini(),
                          markers_file.empty() ? markers() : markers_file, prompt, progress, hooks);
    }

    // A day's documents: one order, one collection, one visit and a deposit of the collection.
    void seed_day(const std::string& fecha = "CURRENT_DATE", int n = 1) {
        const std::string id = std::to_string(n);
        // The customer and the article are shared by all the days, so they are updated when
        // already there. The documents below are plain inserts: a second call in one test needs
        // another n, or emptied tables.
        local.execute(
            "UPDATE OR INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (10, "
            "'Abarrotes Luz') MATCHING (CLIENTE_ID)");
        local.execute(
            "UPDATE OR INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, "
            "CLAVE_ARTICULO_PRINCIPAL, PRECIO_1, PRECIO_1_IMP, ES_JUEGO, "
            "ES_ALMACENABLE) VALUES (20, 'Jabón', 'JAB', 100, 116, 'N', 'S') "
            "MATCHING (ARTICULO_ID)");
        // fecha goes into the statement unquoted, as an SQL expression, which is why "CURRENT_DATE
        // - 3" works as an argument. The description holds quotes, a slash and a backslash for the
        // test that looks at how texts travel.
        local.execute(
            "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, "
            "MONEDA_ID, DESCRIPCION, IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS) VALUES (" +
            id + "00, " + fecha + ", 'P0000000" + id +
            "', 10, 1, 'Entregar \"temprano\" a/b \\ c', 100, 16, 'N')");
        // The stored unit price is 116 and the one with tax 134.56, which is 116 x 1.16. The
        // article itself costs 100 and 116, so a test can tell which pair of prices reached the
        // server.
        local.execute(
            "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, ARTICULO_ID, "
            "CLAVE_ARTICULO, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, PCTJE_DSCTO, "
            "PRECIO_TOTAL_NETO, PRECIO_TOTAL_IMP, NOTAS, UNIDADES) VALUES (" +
            id + "01, " + id + "00, 20, 'JAB', 116, 134.56, 0, 100, 116, 'n\"1', 1)");
        // The server must report 100 for this collection, the sum of the amount 75 and the advance
        // 25, not the 75 alone.
        local.execute(
            "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, APLICACION, FOLIO, CLIENTE_ID, "
            "IMPORTE, FORMA_COBRO_ID, ANTICIPO, ESTATUS, VISITA_ID) VALUES (" +
            id + "10, " + fecha + ", " + fecha + ", 'C0000000" + id + "', 10, 75, 3, 25, 'N', 0)");
        local.execute(
            "INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID, FECHA, HORA_INICIO, "
            "HORA_FIN, COBROS_TOTAL, PEDIDOS_TOTAL, SINCRONIZADO) VALUES (" +
            id + "20, 10, " + fecha + ", '09:0" + id + ":00', '09:30:00', 100, 116, 'N')");
        // 1234.5 shows the two ways an amount is written: 1,234.50 in the uploaded document and in
        // messages, 1234.5 as a parameter of the verification.
        local.execute(
            "INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, FORMA_COBRO_CC_ID, "
            "CUENTA_BAN_ID, REFER_MOVTO_BANCARIO, IMPORTE, ESTATUS) VALUES (" +
            id + "30, " + fecha + ", 3, 4, 'FICHA" + id + "', 1234.5, 'N')");
        // This row ties the deposit to the collection. The driver holds a deposit back while one
        // of its collections is unconfirmed, so the fate of collection 110 decides whether deposit
        // 130 is sent.
        local.execute(
            "INSERT INTO KXRUTA_DEPOSITOS_CC_DET (DEPOSITO_CC_DET_ID, DEPOSITO_CC_ID, "
            "COBRO_ID) VALUES (" +
            id + "31, " + id + "30, " + id + "10)");
    }

    // Where the query gives no value, the text NULL takes its place, so an expectation fails with
    // a readable difference instead of an exception.
    std::string status(const std::string& sql) { return local.scalar(sql).value_or("NULL"); }

    LocalDatabase local;
    FakeTransport wire;
    RecordingPrompt prompt;
    NullProgress progress;
    RecordingHooks hooks;
    // The settings that driver() writes to the file beside the server's address. Changing the map
    // has no effect on a driver already built.
    std::map<std::string, std::string> keys;
    // The deposit switch that the handshake answers. The driver compares it with an upper-case S.
    std::string activar = "S";
    // The order consecutive that the handshake answers. It reaches the folio table in a first load
    // with the filter T.
    std::string consecutivo = "0";
    // Setting this back makes the server give the same id twice, as it would for a customer that
    // is sent again.
    int next_customer_id = 5001;
};

// Runs the same day of documents through both buttons and compares the full list of requests, so
// an extra request or a changed order fails as well as a lacking one. Collections must come before
// deposits, because a deposit depends on the collections confirmed in the same run.
TEST_F(DriverTest, EachButtonMakesItsRequestsInOrder) {
    struct Case {
        bool documents_button;
        std::string activar;
        std::vector<std::string> methods;
    };
    const std::vector<Case> cases = {
        {true,
         "S",
         {"GetClaveAgente", "InsertaPedidos", "VerificaPedido", "InsertaCobros", "VerificarCR",
          "Visitas", "InsertaDepositos", "VerificarDep"}},
        {true,
         "N",
         {"GetClaveAgente", "InsertaPedidos", "VerificaPedido", "InsertaCobros", "VerificarCR",
          "Visitas"}},
        // "Sincronizar todo" sends no visits and asks for the key again at the end.
        {false,
         "S",
         {"GetClaveAgente", "InsertaPedidos", "VerificaPedido", "InsertaCobros", "VerificarCR",
          "InsertaDepositos", "VerificarDep", "GetClaveAgente"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.documents_button ? "documentos" : "todo");
        // The case before has marked its documents as confirmed, and these would not be sent
        // again. All are removed, details before their headers, and seeded anew.
        local.execute("DELETE FROM KXRUTA_PEDIDOS_DET");
        local.execute("DELETE FROM KXRUTA_PEDIDOS");
        local.execute("DELETE FROM KXRUTA_COBROS");
        local.execute("DELETE FROM KXRUTA_VISITAS");
        local.execute("DELETE FROM KXRUTA_DEPOSITOS_CC_DET");
        local.execute("DELETE FROM KXRUTA_DEPOSITOS_CC");
        seed_day();
        wire.requests.clear();
        prompt.messages.clear();
        // Must be set before the run, since the handshake's answer reads it. With N the deposits
        // are neither sent nor verified, and the summary counts 0 of them.
        activar = c.activar;
        SyncDriver d = driver();
        const RunResult r =
            c.documents_button ? d.SincronizarDocumentos() : d.SincronizarTodo(Period::UnDia);
        EXPECT_EQ(r.outcome, Outcome::Completed) << prompt.all();
        EXPECT_EQ(wire.methods(), c.methods);
        // The date of the last synchronisation comes back filled in after a completed run; a run
        // whose second handshake fails leaves it empty.
        EXPECT_FALSE(r.last_sync.empty());
        ASSERT_FALSE(prompt.messages.empty());
        // A reference into the vector of messages: it holds for as long as no further message is
        // shown, so it is taken after the run.
        const std::string& summary = prompt.messages.back();
        if (c.documents_button) {
            EXPECT_EQ(summary,
                      "Los documentos se han actualizado correctamente.\rSe "
                      "actualizaron: \r1 pedidos.\r1 cobros.\r1 visitas.\r" +
                          std::string(c.activar == "S" ? "1" : "0") + " depósitos.");
        } else {
            // rfind with position 0 looks at the start of the text only, which makes this a test
            // for a prefix. Other tests here use the same form.
            EXPECT_EQ(summary.rfind("Los catálogos se han actualizado correctamente.", 0), 0u);
            EXPECT_NE(summary.find("1 pedidos.\r1 cobros.\r1 depósitos."), std::string::npos);
            // The day's visit waits for the other button, and the message says so.
            EXPECT_TRUE(summary.ends_with(
                "1 depósitos.\r\r1 visitas quedan por enviar: se envían con \"Sincronizar sólo "
                "documentos (Pedidos, Pagos, Visitas y Depósitos)\"."))
                << summary;
        }
    }
    // The requests carry what the server reads.
    EXPECT_EQ(wire.requests.front().params, std::vector<std::string>{"DEMO-0001"});
    EXPECT_EQ(wire.last("VerificaPedido")->params, (std::vector<std::string>{"P00000001", "A1"}));
    // The deposit is looked up by its form of payment, bank account, amount and date. The amount
    // goes in its shortest form, without the closing zero.
    EXPECT_EQ(wire.last("VerificarDep")->params,
              (std::vector<std::string>{"3", "4", "1234.5",
                                        text::format_ddmmyyyy(text::now_local().date)}));
    const std::string deposits = decoded_document(wire.last("InsertaDepositos")->params.at(0));
    EXPECT_NE(deposits.find("<importe>1,234.50</importe>"), std::string::npos) << deposits;
    // Orders and collections end as C, but a confirmed deposit ends as S. Later tests rely on the
    // difference.
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_PEDIDOS"), "C");
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_COBROS"), "C");
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_DEPOSITOS_CC"), "S");
}

// Deposit 90 has no detail rows. It has no collection to wait for, so it is sent, and its document
// must still hold the opening and closing tags of the list.
TEST_F(DriverTest, ADepositWithoutCollectionsCarriesAnEmptyDetailList) {
    seed_day();
    local.execute(
        "INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, FORMA_COBRO_CC_ID, "
        "CUENTA_BAN_ID, REFER_MOVTO_BANCARIO, IMPORTE, ESTATUS) VALUES (90, CURRENT_DATE, 3, 4, "
        "'FICHA9', 10, 'N')");
    SyncDriver d = driver();
    ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed);
    // One document per deposit.
    std::string deposits;
    // Two deposits go out in two requests, and wire.last would give just one of them. Joining the
    // documents lets both be checked without relying on their order.
    for (const Request& r : wire.requests) {
        if (r.method == "InsertaDepositos") {
            deposits += decoded_document(r.params.at(0));
        }
    }
    // Matching from the amount to the closing tag ties the empty list to this deposit; 10 is
    // written as 10.00.
    EXPECT_NE(deposits.find("<importe>10.00</importe><DepositosDet></DepositosDet></Deposito>"),
              std::string::npos)
        << deposits;
    // The seeded deposit shows the other form, a list with an entry in it.
    EXPECT_NE(deposits.find("<DepositosDet><DepositoDet>"), std::string::npos) << deposits;
}

// No documents are seeded, so what changes in the settings, hooks and folio table comes from the
// handshake and the road taken.
TEST_F(DriverTest, HandshakeWritesAndTheDocumentsButtonLeavesTheWarehouseKey) {
    SyncDriver d = driver();
    ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed);
    EXPECT_EQ(ini::read_value(ini(), "CONEXION", "ClaveAgente"), "A1");
    EXPECT_EQ(ini::read_value(ini(), "CONEXION", "SincronizarAlmacenes"), "N");
    // The recorded entry is the agent key and the deposit switch, joined by a slash.
    EXPECT_EQ(hooks.menus, std::vector<std::string>{"A1/S"});
    EXPECT_FALSE(hooks.aut_cobros);  // only "Sincronizar todo" sets it
    EXPECT_EQ(hooks.activar_depositos, "S");
    // The handshake alone leaves two rows in the folio table, although no document was sent.
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_FOLIO"), 2);
    EXPECT_FALSE(fs::exists(markers()));  // the documents button has no markers

    // Building this driver writes the settings again with SincronizarAlmacenes = N. The S read
    // below is thus the work of this run and not a remainder.
    SyncDriver t = driver();
    ASSERT_EQ(t.SincronizarTodo(Period::UnDia).outcome, Outcome::Completed);
    EXPECT_EQ(ini::read_value(ini(), "CONEXION", "SincronizarAlmacenes"), "S");
    EXPECT_EQ(hooks.aut_cobros, "S");
    EXPECT_TRUE(fs::exists(markers()));
}

// Only an upper-case "S" turns the deposits on.
TEST_F(DriverTest, DepositsOnlyForAnUpperCaseS) {
    // The lower-case s is the telling case: a comparison that ignored case would turn the deposits
    // on. Each value leaves the switch handed to the menus at N, and the run still completes.
    for (const std::string value : {"s", "N", ""}) {
        activar = value;
        // hooks outlives the driver, so without this the list would hold one entry per value and
        // the comparison with a single entry would fail from the second pass on.
        hooks.menus.clear();
        SyncDriver d = driver();
        ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed) << value;
        EXPECT_EQ(hooks.menus, std::vector<std::string>{"A1/N"}) << value;
    }
}

// Goes through the ways a handshake can end without an agent. A failed one stops the run with a
// single message and leaves the stored key alone; a readable reply without an agent is a different
// outcome, and there the key is overwritten.
TEST_F(DriverTest, HandshakeFailuresAndUnknownDevice) {
    struct Case {
        HttpReply reply;
        std::string message;
    };
    // The first reply fails by its status. The second has status 200 but a body that is not the
    // expected XML, and this is where the text sent by the server is worth showing.
    const std::vector<Case> cases = {
        {{500, "x"},
         "No se pudo validar el agente con el servidor.\rError: Error en respuesta post 500 "
         "GetClaveAgente."},
        {{200, "Error general: lock conflict"},
         "No se pudo validar el agente con el servidor.\rError: Error en respuesta xml post "
         "GetClaveAgente Error en al leer XML de respuesta pos:"},
    };
    for (const Case& c : cases) {
        prompt.messages.clear();
        wire.answers["GetClaveAgente"] = [&](const Request&) { return c.reply; };
        SyncDriver d = driver();
        EXPECT_EQ(d.SincronizarTodo(Period::UnDia).outcome, Outcome::HandshakeFailed);
        ASSERT_EQ(prompt.messages.size(), 1u);
        // The beginning is compared, not the whole, because the message goes on with details of
        // the reading error.
        EXPECT_EQ(prompt.messages[0].rfind(c.message, 0), 0u) << prompt.messages[0];
        // The server's own text comes last.
        EXPECT_EQ(prompt.messages[0].ends_with("\rDetalle: Error general: lock conflict"),
                  c.reply.status == 200)
            << prompt.messages[0];
        // The old key must survive, or one bad reply would make the device forget its agent.
        EXPECT_EQ(ini::read_value(ini(), "CONEXION", "ClaveAgente"), "viejo");
    }
    // No reply at all.
    prompt.messages.clear();
    // With the key removed from the map, the files written from here on do not hold ClaveAgente.
    // The check further down uses this.
    keys.erase("ClaveAgente");
    SyncDriver none = driver();
    // The file is changed after the driver was built and had its settings. That the run fails on
    // the address shows that the handshake takes it from the file at the time of the run.
    write_settings(ini(), "", keys);
    EXPECT_EQ(none.SincronizarDocumentos().outcome, Outcome::HandshakeFailed);
    EXPECT_EQ(prompt.messages.at(0).rfind("No se pudo validar el agente con el servidor.\rError: "
                                          "Error en al leer XML de GetClaveAgente.\rInvalid url",
                                          0),
              0u);

    // A well-formed reply with no agent key: the server answered, but does not know the device.
    wire.answers["GetClaveAgente"] = [](const Request&) {
        return HttpReply{200, agent_reply("", "N")};
    };
    prompt.messages.clear();
    SyncDriver d = driver();
    EXPECT_EQ(d.SincronizarTodo(Period::UnDia).outcome, Outcome::UnknownDevice);
    EXPECT_EQ(prompt.messages.at(0),
              "No es un usuario registrado.\rCódigo enviado: DEMO-0001\rCódigo recibido: "
              "\rServidor: http://servidor/\rBase de datos: EMPRESA\rAutorización cobros: "
              "S\rActivar depósitos: N");
    // A missing key would be read as the default "?". The map no longer holds the key, so the
    // handshake itself must have written it, even for an unknown device.
    EXPECT_EQ(ini::read_value(ini(), "CONEXION", "ClaveAgente", "?"), "");
    EXPECT_EQ(hooks.menus.back(), "/N");
    // Two failing cases and the unknown device make three requests. The run with the invalid
    // address adds none, as it fails before it reaches the transport.
    EXPECT_EQ(wire.methods(),
              (std::vector<std::string>{"GetClaveAgente", "GetClaveAgente", "GetClaveAgente"}));
}

// A first load takes over the server's consecutive, but the folios already used on the device set
// a lower limit. Otherwise the next order could repeat a folio.
TEST_F(DriverTest, FirstLoadNeverSetsTheConsecutiveBelowAUsedFolio) {
    struct Case {
        std::string received;
        std::string expected;
    };
    // The stored consecutive is 3, while an order of 40 days ago already has folio 12. The limit
    // therefore comes from the orders and not from this row, and neither the age nor the C status
    // of the order takes it out of account.
    local.execute("INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('P', 3, 'P')");
    local.execute(
        "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, ESTATUS) "
        "VALUES (1, CURRENT_DATE - 40, 'P00000012', 10, 'C')");
    // Received 5 is below the used folio 12, so 12 is stored. Received 30 is above it and is
    // stored as it is.
    for (const Case& c : {Case{"5", "12"}, Case{"30", "30"}}) {
        consecutivo = c.received;
        prompt.messages.clear();
        SyncDriver d = driver();
        EXPECT_EQ(d.SincronizarTodo(Period::CargaInicial, "T").outcome, Outcome::Completed)
            << prompt.all();
        // In the first case the table holds 12 while the message says 5: the stored value and the
        // announced value may differ.
        EXPECT_EQ(status("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), c.expected);
        // The closing line shows the value received.
        EXPECT_TRUE(prompt.messages.back().ends_with("\rSe actualiza consecutivo para pedido: " +
                                                     c.received))
            << prompt.messages.back();
    }
    // Another filter leaves it; Cancel on the question ends the run after the handshake.
    consecutivo = "50";
    // The filter C loads a part of the catalogues and does not touch the consecutive, so 30 stays
    // although the server now offers 50.
    SyncDriver other = driver();
    EXPECT_EQ(other.SincronizarTodo(Period::CargaInicial, "C").outcome, Outcome::Completed);
    EXPECT_EQ(status("SELECT CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = 'P'"), "30");
    // The question comes after the handshake, which is why that one request is still made and no
    // document follows it.
    prompt.answer = false;
    wire.requests.clear();
    SyncDriver cancelled = driver();
    EXPECT_EQ(cancelled.SincronizarTodo(Period::CargaInicial).outcome, Outcome::Cancelled);
    EXPECT_EQ(wire.methods(), std::vector<std::string>{"GetClaveAgente"});
}

// The markers file is what lets an interrupted download resume, so without it no catalogue step
// may start. The documents do not need it and must still go out. The second half covers a file
// that is lost while the steps are running.
TEST_F(DriverTest, AMarkersFileThatCannotBeWrittenHoldsBackTheCataloguesOnly) {
    seed_day();
    // Stays empty through the whole loop: the steps registered below must not be run.
    std::vector<std::string> ran;
    // The text fields are, in order, the step's code, its label in the summary, the message when
    // it fails and the message when its marker cannot be written. The function keeps its own copy
    // of code, because the parameter is gone by the time the driver calls it.
    auto catalogue = [&ran](const std::string& code) {
        return CatalogueStep{code,
                             code + ": ",
                             "Falló " + code + ".",
                             "Sin marca " + code + ".",
                             nullptr,
                             [&ran, code](StepContext&) {
                                 ran.push_back(code);
                                 return true;
                             }};
    };
    // A folder that cannot be made, and a file that cannot be written (a folder in its place).
    write_settings(local.folder() / "plano", "x");
    // A folder in the place of the file makes opening it for writing fail, whatever rights the
    // user running the tests has.
    fs::create_directory(markers());
    for (const fs::path& file : {local.folder() / "plano" / "Sincronizaciones.ini", markers()}) {
        SCOPED_TRACE(file.string());
        // UnDia takes the incremental road and CargaInicial the block road. Both must refuse to
        // start.
        for (const Period period : {Period::UnDia, Period::CargaInicial}) {
            // The pass before confirmed these rows. Back at N they are pending again, and the list
            // of requests can be the same for all four passes.
            local.execute("UPDATE KXRUTA_PEDIDOS SET ESTATUS = 'N'");
            local.execute("UPDATE KXRUTA_COBROS SET ESTATUS = 'N'");
            local.execute("UPDATE KXRUTA_DEPOSITOS_CC SET ESTATUS = 'N'");
            wire.requests.clear();
            prompt.messages.clear();
            prompt.questions.clear();
            SyncDriver d = driver(file);
            // The same step is put on both roads, so an empty ran means that neither was entered,
            // and not that the road had no steps.
            d.add_incremental_step(catalogue("CIUDADES"));
            d.add_block_step(catalogue("CIUDADES"));
            EXPECT_EQ(d.SincronizarTodo(period).outcome, Outcome::Completed) << prompt.all();
            EXPECT_TRUE(ran.empty());
            // The question of a first load is left out along with the load itself, so the agent is
            // not asked to agree to something that will not happen.
            EXPECT_TRUE(prompt.questions.empty());  // no first load to announce
            // The documents went, and the agent is told why the catalogues did not.
            EXPECT_EQ(wire.methods(),
                      (std::vector<std::string>{
                          "GetClaveAgente", "InsertaPedidos", "VerificaPedido", "InsertaCobros",
                          "VerificarCR", "InsertaDepositos", "VerificarDep", "GetClaveAgente"}));
            EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_PEDIDOS"), "C");
            // Two messages: the warning about the file and then the closing summary.
            ASSERT_EQ(prompt.messages.size(), 2u);
            // No first load took place: no consecutive either.
            EXPECT_EQ(prompt.messages[1].find("consecutivo"), std::string::npos);
            EXPECT_EQ(prompt.messages[0].rfind(
                          "No se pudo escribir el archivo Sincronizaciones.ini, con el que se "
                          "reanuda una descarga interrumpida: los catálogos no se sincronizan "
                          "en esta ocasión; los documentos sí se envían.\rDetalle: ",
                          0),
                      0u)
                << prompt.messages[0];
            // The summary may not open with its usual sentence about updated catalogues, even
            // though the run as a whole is Completed.
            EXPECT_EQ(prompt.messages[1].rfind("Los catálogos no se actualizaron.\rSe "
                                               "actualizaron: \r0 artículos.",
                                               0),
                      0u)
                << prompt.messages[1];
        }
    }
    // Takes away the folder, so the next driver can create a real markers file.
    fs::remove(markers());
    // The order must be pending here, or the N expected at the end would not show that the
    // documents were skipped.
    local.execute("UPDATE KXRUTA_PEDIDOS SET ESTATUS = 'N'");

    // The file goes unwritable during a step: the idle marker after it cannot be written, and
    // the run stops there, before the next step and the documents.
    std::vector<std::string> runs;
    // While it runs, this step swaps the markers file for a folder and then reports success. The
    // failure is met by the driver when it writes the marker after the step.
    auto step = [&](const std::string& code) {
        return CatalogueStep{code,
                             code + ": ",
                             "Falló " + code + ".",
                             "Sin marca " + code + ".",
                             nullptr,
                             [&runs, code, this](StepContext&) {
                                 runs.push_back(code);
                                 fs::remove(markers());
                                 fs::create_directory(markers());
                                 return true;
                             }};
    };
    wire.requests.clear();
    prompt.messages.clear();
    SyncDriver after = driver();
    after.add_incremental_step(step("CIUDADES"));
    after.add_incremental_step(step("CLIENTES"));
    // The step itself succeeded, yet the run is Stopped. With no marker on disk, a later
    // interruption could not be resumed from the right place.
    EXPECT_EQ(after.SincronizarTodo(Period::UnDia).outcome, Outcome::Stopped);
    // CLIENTES is registered second and is not reached.
    EXPECT_EQ(runs, std::vector<std::string>{"CIUDADES"});
    ASSERT_EQ(prompt.messages.size(), 1u);
    // No counts are listed, as the step left its count alone. The text after the heading is the
    // step's own one for a lost marker, not the one for a failed step.
    EXPECT_EQ(
        prompt.messages[0].rfind("Catálogos sincronizados: \r\rSin marca CIUDADES.\rError al ", 0),
        0u)
        << prompt.messages[0];
    EXPECT_NE(prompt.messages[0].find("último dato sincronizado."), std::string::npos);
    EXPECT_EQ(wire.methods(), std::vector<std::string>{"GetClaveAgente"});
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_PEDIDOS"), "N");
}

// Catalogue steps that record their runs, for the step table of a road.
TEST_F(DriverTest, CatalogueStepsFollowTheMarkerOfTheirOwnRoad) {
    // Three runs over one markers file: an incremental run that fails halfway, a block run, and an
    // incremental run that resumes.
    std::vector<std::string> runs;
    auto step = [&](const std::string& code, bool fail = false) {
        return CatalogueStep{code,
                             code + ": ",
                             "Falló " + code + ".",
                             "Sin marca " + code + ".",
                             nullptr,
                             [&runs, code, fail](StepContext& cx) {
                                 // Each entry is the step's code and the id it was told to start
                                 // from. An id of 0 means from the beginning.
                                 runs.push_back(code + "@" + std::to_string(cx.marker.id));
                                 cx.count = 2;
                                 if (fail) {
                                     cx.error = "sin red";
                                     std::string e;
                                     // Stands for a step cut off halfway: it records on its own
                                     // road that it got as far as id 77, then returns false. The
                                     // driver must leave this marker in place.
                                     cx.markers.Registrar(cx.road, code, cx.section, 77, 0, e);
                                 }
                                 return !fail;
                             }};
    };
    // The incremental road gets three steps and the block road two, so the recorded runs also tell
    // which road was taken.
    auto prepare = [&](SyncDriver& d, bool fail_clientes) {
        d.add_incremental_step(step("CIUDADES"));
        d.add_incremental_step(step("CLIENTES", fail_clientes));
        d.add_incremental_step(step("ARTICULOS"));
        d.add_block_step(step("CIUDADES"));
        d.add_block_step(step("CLIENTES"));
    };
    // A failing step stops the run before the documents, and leaves its marker.
    {
        SyncDriver d = driver();
        prepare(d, true);
        EXPECT_EQ(d.SincronizarTodo(Period::UnDia).outcome, Outcome::Stopped);
        // CIUDADES finished and CLIENTES failed, so ARTICULOS is not started.
        EXPECT_EQ(runs, (std::vector<std::string>{"CIUDADES@0", "CLIENTES@0"}));
        // The count of the failed step is listed too, since it had dealt with 2 rows before it
        // failed. Its failure text and cx.error close the message.
        EXPECT_EQ(prompt.messages.back(),
                  "Catálogos sincronizados: \rCIUDADES: 2\rCLIENTES: 2\r"
                  "Falló CLIENTES.\rsin red");
        EXPECT_EQ(wire.methods(), std::vector<std::string>{"GetClaveAgente"});
    }
    // The block road does not see the incremental road's marker.
    runs.clear();
    {
        SyncDriver d = driver();
        prepare(d, false);
        EXPECT_EQ(d.SincronizarTodo(Period::CargaInicial, "C").outcome, Outcome::Completed);
        // CLIENTES starts from 0 here although the file holds id 77 for the same code. That marker
        // belongs to the other road.
        EXPECT_EQ(runs, (std::vector<std::string>{"CIUDADES@0", "CLIENTES@0"}));
    }
    // The incremental road resumes at its marker.
    runs.clear();
    {
        SyncDriver d = driver();
        prepare(d, false);
        EXPECT_EQ(d.SincronizarTodo(Period::UnDia).outcome, Outcome::Completed);
        // CIUDADES was finished in the first run and is skipped. CLIENTES goes on from 77, and
        // ARTICULOS, which had not begun, starts at 0. The block run in between has not wiped the
        // marker.
        EXPECT_EQ(runs, (std::vector<std::string>{"CLIENTES@77", "ARTICULOS@0"}));
    }
}

// A step that writes its own road's marker over the other road's leaves no marker behind it, so
// the steps after it run.
TEST_F(DriverTest, AStepThatReplacesTheOtherRoadsMarkerLeavesItIdle) {
    std::vector<std::string> runs;
    // Here each step writes a marker with id 5 on its own road and succeeds, without putting the
    // marker back to idle itself.
    auto step = [&](const std::string& code) {
        return CatalogueStep{code,
                             code + ": ",
                             "Falló " + code + ".",
                             "Sin marca " + code + ".",
                             nullptr,
                             [&runs, code](StepContext& cx) {
                                 runs.push_back(code + "@" + std::to_string(cx.marker.id));
                                 return cx.markers.Registrar(cx.road, code, cx.section, 5, 0,
                                                             cx.error);
                             }};
    };
    // The file is prepared before the driver exists, under the section A1, the agent key that the
    // handshake will answer.
    const MarkerFile file(markers());
    file.create("A1");
    std::string error;
    // An unfinished incremental download of CLIENTES, for the block steps to write over.
    ASSERT_TRUE(file.Registrar(Road::Incremental, "CLIENTES", "A1", 77, 3, error));
    SyncDriver d = driver();
    d.add_block_step(step("CIUDADES"));
    d.add_block_step(step("CLIENTES"));
    d.add_block_step(step("ARTICULOS"));
    EXPECT_EQ(d.SincronizarTodo(Period::CargaInicial, "T").outcome, Outcome::Completed)
        << prompt.all();
    // All three start at 0. A marker left active after CIUDADES could make the following steps be
    // passed over or resumed by mistake.
    EXPECT_EQ(runs, (std::vector<std::string>{"CIUDADES@0", "CLIENTES@0", "ARTICULOS@0"}));
    Marker m;
    ASSERT_TRUE(file.Consultar("A1", m, error));
    EXPECT_EQ(m.catalogo, "TODOS");
}

// The filter counts in a first load and for its known letters. Any other period or text gives the
// default set. The braces fill the flags in the order of their declaration, so a flag added in the
// middle shifts the values in these expectations.
TEST_F(DriverTest, SwitchesOfAFirstLoad) {
    const StepSwitches all;
    StepSwitches t = all;
    // T equals the default set plus the consecutive. The default set leaves that flag off, so an
    // unknown filter does not replace the consecutive.
    t.consecutivo = true;
    EXPECT_EQ(switches_for(Period::CargaInicial, "T"), t);
    EXPECT_EQ(switches_for(Period::CargaInicial, "C"),
              (StepSwitches{true, false, false, false, true, true, false, false}));
    EXPECT_EQ(switches_for(Period::CargaInicial, "A"),
              (StepSwitches{false, false, false, false, true, false, true, false}));
    // A whole word is not taken for its first letter: "Clientes" is not C.
    EXPECT_EQ(switches_for(Period::CargaInicial, "Clientes"), all);
    EXPECT_EQ(switches_for(Period::UnMes, "C"), all);
    // A first load is a period of 36500 days, a hundred years of 365 days, and so needs no special
    // case where days are counted back.
    EXPECT_EQ(period_days(Period::CargaInicial), 36500);
    EXPECT_EQ(period_days(Period::UnaSemana), 7);
}

// Customers made on the device have negative ids until the server gives a real one, which must
// then replace the old one in every table that refers to it. Four are sent: two are accepted, one
// is refused with a text and one is answered 0. A refusal must not undo the others or keep them
// from being sent.
TEST_F(DriverTest, NewCustomerIdReachesEveryRowAndIsCommittedPerCustomer) {
    keys["NuevoCliente"] = "S";
    keys["NuevoConsignatario"] = "S";
    local.execute(
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ES_NUEVO, CLAVE_CLIENTE) "
        "VALUES (-5, 'Tienda Peña', 'S', 'N1')");
    local.execute(
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ES_NUEVO) VALUES (-6, "
        "'Refusada', 'S')");
    local.execute(
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ES_NUEVO) VALUES (-4, "
        "'Repetida', 'S')");
    // After the refused ones: still sent.
    local.execute(
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ES_NUEVO) VALUES (-7, "
        "'Tercera', 'S')");
    // A new delivery address of the new customer. Two ids change in it: its own -8, and the -5 of
    // the customer it belongs to.
    local.execute(
        "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, "
        "ES_NUEVO) VALUES (-8, -5, 'Bodega', 'S')");
    // The order refers to both temporary ids, so it is right only when the customer and the
    // address have both been replaced.
    local.execute(
        "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, "
        "DIR_CONSIG_ID, IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS) VALUES (1, "
        "CURRENT_DATE, 'P00000001', -5, -8, 0, 0, 'N')");
    local.execute(
        "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE, "
        "ANTICIPO, ESTATUS) VALUES (2, CURRENT_DATE, 'C1', -5, 1, 0, 'N')");
    local.execute(
        "INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID, FECHA, SINCRONIZADO) "
        "VALUES (3, -5, CURRENT_DATE, 'N')");
    local.execute(
        "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FECHA, FOLIO, CLIENTE_ID) "
        "VALUES (4, CURRENT_DATE, '1', -5)");
    // The three kinds of answer: 0 for a name or key that another customer already has, a text for
    // a refusal, and a number above 0 for the new id. The numbers go on counting past the refused
    // customers.
    wire.answers["InsertaClientes"] = [this](const Request& r) {
        const std::string doc = decoded_document(r.params.at(0));
        if (doc.find("Repetida") != std::string::npos) {
            return HttpReply{200, "0"};
        }
        return doc.find("Refusada") != std::string::npos
                   ? HttpReply{200, "El cliente ya existe."}
                   : HttpReply{200, std::to_string(next_customer_id++)};
    };
    SyncDriver d = driver();
    d.SincronizarDocumentos();
    const std::string sent = decoded_document(wire.last("InsertaClientes")->params.at(0));
    // Names travel in their two-step form.
    EXPECT_NE(decoded_document(wire.requests.at(1).params.at(0)).find("Tienda PeÃ±a"),
              std::string::npos);
    // The row has moved from -5 to 5001 and is no longer marked as new, so the next run will not
    // send it.
    EXPECT_EQ(status("SELECT ES_NUEVO FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = 5001"), "N");
    // The refused customer keeps its temporary id and its mark, and so stays pending.
    EXPECT_EQ(status("SELECT ES_NUEVO FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = -6"), "S");
    EXPECT_EQ(status("SELECT ES_NUEVO FROM KXRUTA_CLIENTES WHERE NOMBRE = 'Tercera'"), "N");
    // Each of these tables holds a single row, which lets one query without a condition check it.
    for (const char* table : {"KXRUTA_PEDIDOS", "KXRUTA_COBROS", "KXRUTA_VISITAS",
                              "KXRUTA_COTIZACIONES", "KXRUTA_DIRS_CLIENTES"}) {
        EXPECT_EQ(status(std::string("SELECT CLIENTE_ID FROM ") + table), "5001") << table;
    }
    // 7001 is the id answered for the address. It replaces -8 in the order as well as in the
    // address row.
    EXPECT_EQ(status("SELECT DIR_CONSIG_ID FROM KXRUTA_PEDIDOS"), "7001");
    EXPECT_EQ(status("SELECT ES_NUEVO FROM KXRUTA_DIRS_CLIENTES"), "N");
    EXPECT_NE(prompt.all().find("Ocurrió un error al momento de sincronizar los nuevos clientes."
                                "\rError: El cliente ya existe."),
              std::string::npos);
    EXPECT_NE(prompt.messages.back().find("Cliente nuevo Refusada: rechazado por el servidor."),
              std::string::npos);

    // A re-sent customer whose row came down meanwhile: the temporary row goes.
    local.execute(
        "UPDATE KXRUTA_CLIENTES SET ES_NUEVO = 'S', CLIENTE_ID = -9, NOMBRE = 'Tienda' "
        "WHERE CLIENTE_ID = 5001");
    // The server's row for 5001 is now present beside the temporary -9. Giving -9 the id 5001
    // would make two rows with one id, so the driver has to drop the temporary row and move its
    // documents.
    local.execute("INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (5001, 'Tienda Peña')");
    local.execute("UPDATE KXRUTA_PEDIDOS SET CLIENTE_ID = -9");
    // Still about the first run, as the second one has not started: an answer of 0 is explained as
    // a name or key already in use.
    EXPECT_NE(prompt.messages.back().find(
                  "Cliente nuevo Repetida: rechazado por el servidor. El servidor ya tiene otro "
                  "cliente con ese nombre o esa clave; no lo dio de alta."),
              std::string::npos)
        << prompt.messages.back();
    // Leaves just the pair -9 and 5001, so that the count after the second run shows which rows
    // were merged.
    local.execute("DELETE FROM KXRUTA_CLIENTES WHERE CLIENTE_ID IN (-6, -4) OR NOMBRE = 'Tercera'");
    // The server answers a repeated customer with the id it gave the first time.
    next_customer_id = 5001;
    SyncDriver again = driver();
    again.SincronizarDocumentos();
    // One customer is left, and the order that pointed to -9 now points to 5001.
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLIENTES"), 1);
    EXPECT_EQ(status("SELECT CLIENTE_ID FROM KXRUTA_PEDIDOS"), "5001");
    (void)sent;
}

// What is sent depends on the status of a document and not on its date. Day 1 is pending and day 2
// is confirmed, except for its deposit.
TEST_F(DriverTest, PendingDocumentsOfEarlierDaysAreSentToo) {
    seed_day("CURRENT_DATE - 3", 1);
    seed_day("CURRENT_DATE - 2", 2);
    local.execute("UPDATE KXRUTA_PEDIDOS SET ESTATUS = 'C' WHERE PEDIDO_ID = 200");
    local.execute("UPDATE KXRUTA_COBROS SET ESTATUS = 'C' WHERE COBRO_ID = 210");
    local.execute("UPDATE KXRUTA_VISITAS SET SINCRONIZADO = 'S' WHERE VISITA_ID = 220");
    // A visit without a value in SINCRONIZADO counts as pending, the same as N. A query for N
    // alone would pass over it.
    local.execute("UPDATE KXRUTA_VISITAS SET SINCRONIZADO = NULL WHERE VISITA_ID = 120");
    SyncDriver d = driver();
    ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed) << prompt.all();
    const std::string orders = decoded_document(wire.last("InsertaPedidos")->params.at(0));
    EXPECT_NE(orders.find("P00000001"), std::string::npos);
    EXPECT_EQ(orders.find("P00000002"), std::string::npos);
    const std::string cobros = decoded_document(wire.last("InsertaCobros")->params.at(0));
    EXPECT_NE(cobros.find("C00000001"), std::string::npos);
    EXPECT_EQ(cobros.find("C00000002"), std::string::npos);
    const auto methods = wire.methods();
    // Visit 220 was already marked S, so just visit 120 is sent.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "Visitas"), 1);
    EXPECT_EQ(status("SELECT SINCRONIZADO FROM KXRUTA_VISITAS WHERE VISITA_ID = 120"), "S");
    // The deposit of the older day waits for its collection; the other goes.
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_DEPOSITOS_CC WHERE DEPOSITO_CC_ID = 230"), "S");
    // Collection 110 is uploaded and confirmed earlier in this same run, so its deposit can go out
    // too.
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_DEPOSITOS_CC WHERE DEPOSITO_CC_ID = 130"), "S");
}

// How the server's total and flag turn into a status: C when they agree, D when the amount
// differs, N when the document is not there. Each case runs a full synchronisation, so the
// comparison, the upload and the write to the table are tested together.
TEST_F(DriverTest, VerificationRules) {
    seed_day();
    struct Case {
        std::string m1, m2;
        std::string order, collection;
    };
    // Order total 116; collection 75 + advance 25.
    const std::vector<Case> cases = {
        {"116", "S", "C", "C"},        {"116.0000005", "S", "C", "D"},
        {"116.000001", "S", "D", "D"}, {"100", "S", "D", "C"},
        {"", "S", "N", "D"},  // an empty total: an order not found, a collection of 0
        {"116", "N", "N", "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m1 + "/" + c.m2);
        wire.answers["VerificaPedido"] = [&](const Request&) {
            return HttpReply{200, generic_reply(c.m1, c.m2)};
        };
        // The collection's right total is 100, not 116, so both 116 and 100 in the table are
        // answered as 100. Other values pass unchanged: 116.000001 against 100 gives D.
        wire.answers["VerificarCR"] = [&](const Request&) {
            return HttpReply{200, generic_reply(c.m1 == "116"   ? "100"
                                                : c.m1 == "100" ? "100"
                                                                : c.m1,
                                                c.m2)};
        };
        // For this case the collection is off by one cent, 99.99 against 100, and that is already
        // a different amount.
        if (c.m1 == "116.0000005") {
            wire.answers["VerificarCR"] = [&](const Request&) {
                return HttpReply{200, generic_reply("99.99", "S")};
            };
        }
        // Each case starts from documents the server has not confirmed.
        local.execute("UPDATE KXRUTA_PEDIDOS SET ESTATUS = 'N'");
        local.execute("UPDATE KXRUTA_COBROS SET ESTATUS = 'N'");
        SyncDriver d = driver();
        d.SincronizarDocumentos();
        EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_PEDIDOS"), c.order);
        EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_COBROS"), c.collection);
    }
    // An empty total means that the order was not found even when the expected total is 0. Read as
    // a number it would match, and the order would be confirmed by mistake.
    EXPECT_EQ(verified_status("", "S", text::Decimal::from_int(0)), 'N');
    // Closing zeros are dropped, and the decimal point too when nothing is left after it.
    EXPECT_EQ(shortest_text(text::Decimal::parse_or_throw("1234.50")), "1234.5");
    EXPECT_EQ(shortest_text(text::Decimal::parse_or_throw("25.00")), "25");
}

// A document the server took but that could not be verified stays for the next run: a reply
// that is no answer is noted, an answer that cannot be read is noted and shown with the place.
TEST_F(DriverTest, ADocumentTakenButNotVerifiedWaitsForTheNextRun) {
    seed_day();
    const std::string day = text::format_ddmmyyyy(text::now_local().date);
    // A copy of the answers from SetUp. Each case starts from it, so a replaced answer does not
    // leak into the next case.
    const auto defaults = wire.answers;
    // Builds an answer that gives the same reply each time. The reply is captured by value,
    // because the argument is gone when the request comes.
    const auto answer = [](HttpReply reply) { return [reply](const Request&) { return reply; }; };
    const std::string failed_collections =
        "Ocurrió un error al momento de sincronizar los cobros.\rError: ";
    struct Case {
        // The method whose answer is replaced, the line expected in the closing list, the text
        // expected in a message of its own, and the status left in the table. An empty shown means
        // that no such message is looked for.
        std::string method;
        FakeTransport::Answer reply;
        std::string note, shown, status_sql, status;
    };
    // An order taken but not verified becomes E, while a collection or deposit stays at N. A
    // failed verification is just noted; an unreadable answer to the upload is also shown in a
    // message.
    const std::vector<Case> cases = {
        {"VerificaPedido", answer({500, ""}),
         "Pedido P00000001: no se pudo verificar; se verificará en la siguiente sincronización. "
         "Error en respuesta post: 500",
         "", "SELECT ESTATUS FROM KXRUTA_PEDIDOS", "E"},
        {"InsertaCobros", answer({200, "0"}),
         "Cobro C00000001: enviado, sin verificar; se verificará en la siguiente sincronización.",
         failed_collections + "Al leer la respuesta del servidor.\rDetalle: ",
         "SELECT ESTATUS FROM KXRUTA_COBROS", "N"},
        {"InsertaCobros",
         [](const Request& r) {
             // Echoes the collection with an amount that is no number. 75 is written with six
             // decimals in the document; should that format change, find gives npos and replace
             // throws, so this test must change with it.
             std::string doc = decoded_document(r.params.at(0));
             const std::string amount = "<importe>75.000000</importe>";
             doc.replace(doc.find(amount), amount.size(), "<importe>x</importe>");
             return HttpReply{200, doc};
         },
         "Cobro C00000001: enviado, sin verificar",
         failed_collections + "Al verificar el cobro C00000001.\rDetalle: ",
         "SELECT ESTATUS FROM KXRUTA_COBROS", "N"},
        {"VerificarDep", answer({500, ""}),
         "Depósito FICHA1 del " + day + ": no se pudo verificar; se verificará", "",
         "SELECT ESTATUS FROM KXRUTA_DEPOSITOS_CC", "N"},
        {"InsertaDepositos", answer({200, "0"}),
         "Depósito FICHA1 del " + day + " por 1,234.50: enviado, sin verificar",
         "Ocurrió un error al momento de sincronizar los depósitos.\rError: Al leer la "
         "respuesta del servidor.\rDetalle: ",
         "SELECT ESTATUS FROM KXRUTA_DEPOSITOS_CC", "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        wire.answers = defaults;
        wire.answers[c.method] = c.reply;
        local.execute("UPDATE KXRUTA_PEDIDOS SET ESTATUS = 'N'");
        local.execute("UPDATE KXRUTA_COBROS SET ESTATUS = 'N'");
        local.execute("UPDATE KXRUTA_DEPOSITOS_CC SET ESTATUS = 'N'");
        prompt.messages.clear();
        SyncDriver d = driver();
        ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed) << prompt.all();
        const std::string& end = prompt.messages.back();
        // The note must follow the heading directly, so it is the first in the list. With an
        // unconfirmed collection the held-back deposit may only come after it.
        EXPECT_NE(end.find("\r\rNo se sincronizaron:\r" + c.note), std::string::npos) << end;
        if (!c.shown.empty()) {
            EXPECT_NE(prompt.all().find(c.shown), std::string::npos) << prompt.all();
        }
        EXPECT_EQ(status(c.status_sql), c.status);
    }
}

// The texts of the order reach the server as they were typed, with quotes, slash and backslash. An
// escaping step would make the server store the added characters.
TEST_F(DriverTest, UploadTextsAreNotEscapedInsideTheDocuments) {
    seed_day();
    SyncDriver d = driver();
    d.SincronizarDocumentos();
    const std::string doc = decoded_document(wire.last("InsertaPedidos")->params.at(0));
    EXPECT_NE(doc.find("<Descripcion>Entregar \"temprano\" a/b \\ c</Descripcion>"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("<Notas>n\"1</Notas>"), std::string::npos);
    // Prices have six decimals and quantities five. PrecioUnitarioCIva is not set here, so the
    // stored 116 goes out unchanged.
    EXPECT_NE(doc.find("<PrecioUnitario>116.000000</PrecioUnitario>"), std::string::npos);
    EXPECT_NE(doc.find("<Unidades>1.00000</Unidades>"), std::string::npos);
}

// With PrecioUnitarioCIva = S the stored price includes tax and is divided by the article's
// factor, its price with tax over its price without. For article 20 this is 116 / 100 = 1.16. For
// article 21 it would be 0 / 0, so its order is left out and the other one is sent.
TEST_F(DriverTest, AnUndefinedTaxFactorStopsOnlyItsOrder) {
    keys["PrecioUnitarioCIva"] = "S";
    seed_day("CURRENT_DATE", 1);
    seed_day("CURRENT_DATE", 2);
    local.execute(
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, "
        "PRECIO_1, PRECIO_1_IMP) VALUES (21, 'Sin precio', 'SINP', 0, 0)");
    // Order 200 is the one seeded with n = 2; its only line is moved to the article without a
    // price.
    local.execute(
        "UPDATE KXRUTA_PEDIDOS_DET SET ARTICULO_ID = 21, CLAVE_ARTICULO = 'SINP' "
        "WHERE PEDIDO_ID = 200");
    SyncDriver d = driver();
    d.SincronizarDocumentos();
    const std::string doc = decoded_document(wire.last("InsertaPedidos")->params.at(0));
    EXPECT_NE(doc.find("<Folio>P00000001</Folio>"), std::string::npos);
    EXPECT_EQ(doc.find("P00000002"), std::string::npos);
    // 116 with tax is 100 without it.
    EXPECT_NE(doc.find("<PrecioUnitario>100.000000</PrecioUnitario>"), std::string::npos) << doc;
    // The price with tax is the stored unit price 116, not the 134.56 of the column beside it.
    EXPECT_NE(doc.find("<PrecioUnitarioImp>116.000000</PrecioUnitarioImp>"), std::string::npos);
    // The order was not sent and stays pending, so it goes in a later run once the article has a
    // price.
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_PEDIDOS WHERE PEDIDO_ID = 200"), "N");
    EXPECT_NE(prompt.messages.back().find("Pedido P00000002: el artículo SINP no tiene precio"),
              std::string::npos)
        << prompt.messages.back();
}

// One wrong total has consequences further on: the server's 90 against 100 leaves the collection
// unconfirmed, and the deposit that contains it is then not sent. Each document left behind gets
// its own line with the reason.
TEST_F(DriverTest, HeldBackDepositsAndRefusedDocumentsAreNamedAtTheEnd) {
    seed_day();
    wire.answers["VerificarCR"] = [](const Request&) {
        return HttpReply{200, generic_reply("90", "S")};
    };
    // For a visit, an answer of 1 means stored and 0 refused.
    wire.answers["Visitas"] = [](const Request&) { return HttpReply{200, "0"}; };
    SyncDriver d = driver();
    ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed);
    const std::string& end = prompt.messages.back();
    EXPECT_NE(end.find("\r\rNo se sincronizaron:"), std::string::npos) << end;
    EXPECT_NE(end.find("Cobro C00000001: el servidor lo tiene con otro importe."),
              std::string::npos);
    EXPECT_NE(end.find("Depósito FICHA1 del " + text::format_ddmmyyyy(text::now_local().date) +
                       " por 1,234.50: no se envió, tiene cobros sin confirmar por el servidor."),
              std::string::npos)
        << end;
    EXPECT_NE(end.find("Visita a Abarrotes Luz del "), std::string::npos) << end;
    EXPECT_NE(prompt.all().find("1 visitas no se sincronizaron."), std::string::npos);
    // last gives nullptr when the method was not called: the deposit was held back before any
    // request.
    EXPECT_EQ(wire.last("InsertaDepositos"), nullptr);

    wire.answers["InsertaCobros"] = [](const Request&) {
        return HttpReply{200, "El agente A1 no tiene autorización para registrar cobros."};
    };
    // Puts the collection back to pending, so that the second driver uploads it and meets the
    // refusal.
    local.execute("UPDATE KXRUTA_COBROS SET ESTATUS = 'N'");
    SyncDriver again = driver();
    again.SincronizarDocumentos();
    EXPECT_NE(prompt.messages.back().find("Cobro C00000001: rechazado por el servidor. El "
                                          "agente A1 no tiene autorización"),
              std::string::npos)
        << prompt.messages.back();
}

// A lost connection is not treated as a refused document: the remaining uploads would fail in the
// same way, so the run ends at once with one message.
TEST_F(DriverTest, ALostConnectionOnAnUploadEndsTheAction) {
    seed_day();
    // The return type has to be written out, since a body that only throws would otherwise be
    // deduced as returning void.
    wire.answers["InsertaPedidos"] = [](const Request&) -> HttpReply {
        throw TransportError("Service Unavailable: conexión rehusada");
    };
    SyncDriver d = driver();
    EXPECT_EQ(d.SincronizarTodo(Period::UnDia).outcome, Outcome::ConnectionFailed);
    EXPECT_EQ(prompt.messages.back(),
              "Se perdió la conexión con el servidor al sincronizar los pedidos; lo que faltaba "
              "se enviará en la siguiente sincronización.\rDetalle: Service Unavailable: "
              "conexión rehusada");
    // Collections, deposits and the closing handshake are all left out.
    EXPECT_EQ(wire.methods(), (std::vector<std::string>{"GetClaveAgente", "InsertaPedidos"}));
    // The order stays at N and is sent again next time.
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_PEDIDOS"), "N");
}

// Three orders, with the refused one in the middle, show that the upload goes on after a refusal.
// Two more runs then follow over the same database.
TEST_F(DriverTest, ARefusedOrderHoldsBackNoOtherAndTheSummaryNamesIt) {
    seed_day("CURRENT_DATE", 1);
    seed_day("CURRENT_DATE", 2);
    seed_day("CURRENT_DATE", 3);
    wire.answers["InsertaPedidos"] = [](const Request& r) {
        // The server puts the cause first and the step after it. The driver turns this round
        // before showing it, and the last part, "gen docto id", is not shown.
        return decoded_document(r.params.at(0)).find("P00000002") != std::string::npos
                   ? HttpReply{200,
                               "El cliente no se encuentra declarado.P00000002\rAl obtener los "
                               "datos para el encabezado.\rFolio: P00000002\rgen docto id"}
                   : HttpReply{200, "1"};
    };
    SyncDriver d = driver();
    ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed) << prompt.all();
    // Joins the statuses in folio order into one word: C, N, C means that just the second order is
    // still pending.
    EXPECT_EQ(status("SELECT LIST(ESTATUS, '') FROM (SELECT ESTATUS FROM KXRUTA_PEDIDOS ORDER "
                     "BY FOLIO)"),
              "CNC");
    const auto methods = wire.methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "InsertaPedidos"), 3);
    // A refused order is not verified, so there are three uploads but two verifications.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "VerificaPedido"), 2);
    EXPECT_NE(prompt.all().find("Ocurrió un error al momento de sincronizar los pedidos.\rError: "
                                "Al obtener los datos para el encabezado.\rFolio: "
                                "P00000002\rDetalle: El cliente no se encuentra declarado."),
              std::string::npos)
        << prompt.all();
    // The list gives the server's text on one line, with spaces where the separate message has
    // line breaks.
    EXPECT_EQ(prompt.messages.back(),
              "No todos los documentos se actualizaron.\rSe actualizaron: \r2 pedidos.\r3 "
              "cobros.\r3 visitas.\r3 depósitos.\r\rNo se sincronizaron:\rPedido P00000002: "
              "rechazado por el servidor. Al obtener los datos para el encabezado. Folio: "
              "P00000002 Detalle: El cliente no se encuentra declarado.P00000002");

    // The next run sends the refused order alone, and so says again that it was refused.
    wire.requests.clear();
    SyncDriver again = driver();
    ASSERT_EQ(again.SincronizarDocumentos().outcome, Outcome::Completed);
    // The confirmed documents are no longer pending, so apart from the handshake a single request
    // is left.
    EXPECT_EQ(wire.methods(), (std::vector<std::string>{"GetClaveAgente", "InsertaPedidos"}));
    EXPECT_NE(decoded_document(wire.last("InsertaPedidos")->params.at(0)).find("P00000002"),
              std::string::npos);
    EXPECT_TRUE(prompt.messages.back().starts_with(
        "No todos los documentos se actualizaron.\rSe actualizaron: \r0 pedidos.\r0 cobros.\r0 "
        "visitas.\r0 depósitos.\r\rNo se sincronizaron:\rPedido P00000002: rechazado"))
        << prompt.messages.back();

    // "Sincronizar todo" says the same of its documents.
    SyncDriver todo = driver();
    // A third run with the same refusal. Its heading still says that the catalogues were updated,
    // and the documents are spoken of apart from them.
    ASSERT_EQ(todo.SincronizarTodo(Period::UnDia).outcome, Outcome::Completed);
    const std::string& end = prompt.messages.back();
    EXPECT_TRUE(
        end.starts_with("Los catálogos se han actualizado, pero no todos los documentos "
                        "se actualizaron.\rSe actualizaron: \r"))
        << end;
    EXPECT_NE(end.find("\r0 pedidos.\r0 cobros.\r0 depósitos.\r\rNo se sincronizaron:\rPedido "
                       "P00000002: rechazado"),
              std::string::npos)
        << end;
    EXPECT_EQ(end.find("correctamente"), std::string::npos) << end;
}

// Refuses collection 2, deposit 3 and all the orders in one run, to see how the refusals act on
// each other and how often they are shown.
TEST_F(DriverTest, ARefusedCollectionOrDepositHoldsBackNoOtherAndOneFailureIsShownOnce) {
    seed_day("CURRENT_DATE", 1);
    seed_day("CURRENT_DATE", 2);
    seed_day("CURRENT_DATE", 3);
    wire.answers["InsertaCobros"] = [](const Request& r) {
        const std::string doc = decoded_document(r.params.at(0));
        return doc.find("C00000002") != std::string::npos
                   ? HttpReply{200, "No existe la forma de cobro 3."}
                   : HttpReply{200, doc};
    };
    // Deposit 3 is refused by the server, whereas deposit 2 is not even sent, because its
    // collection was refused. Deposit 1 is the one that goes through, hence S, N, N below.
    wire.answers["InsertaDepositos"] = [](const Request& r) {
        const std::string doc = decoded_document(r.params.at(0));
        return doc.find("FICHA3") != std::string::npos
                   ? HttpReply{200, "No fue posible insertar el depósito No:3\r"}
                   : HttpReply{200, doc};
    };
    // The agent refused: the same text for every order.
    wire.answers["InsertaPedidos"] = [](const Request&) {
        return HttpReply{200,
                         "No existe un agente con la clave: A1\rAl buscar configuración del "
                         "agente.\r"};
    };
    SyncDriver d = driver();
    ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed) << prompt.all();
    EXPECT_EQ(status("SELECT LIST(ESTATUS, '') FROM (SELECT ESTATUS FROM KXRUTA_COBROS ORDER BY "
                     "FOLIO)"),
              "CNC");
    EXPECT_EQ(status("SELECT LIST(ESTATUS, '') FROM (SELECT ESTATUS FROM KXRUTA_DEPOSITOS_CC "
                     "ORDER BY DEPOSITO_CC_ID)"),
              "SNN");
    EXPECT_EQ(status("SELECT LIST(ESTATUS, '') FROM (SELECT ESTATUS FROM KXRUTA_PEDIDOS ORDER BY "
                     "FOLIO)"),
              "NNN");
    const std::string agent =
        "Ocurrió un error al momento de sincronizar los pedidos.\rError: Al "
        "buscar configuración del agente.\rDetalle: No existe un agente con "
        "la clave: A1";
    // The three orders fail with the same text. It is shown in one message, and the closing list
    // still names each order.
    EXPECT_EQ(std::count(prompt.messages.begin(), prompt.messages.end(), agent), 1) << prompt.all();
    const std::string& end = prompt.messages.back();
    // The counts follow from the statuses: no orders, collections 1 and 3, all three visits, and
    // deposit 1. Refused orders hold back neither visits nor deposits.
    EXPECT_TRUE(
        end.starts_with("No todos los documentos se actualizaron.\rSe actualizaron: \r0 "
                        "pedidos.\r2 cobros.\r3 visitas.\r1 depósitos."))
        << end;
    for (const std::string folio : {"P00000001", "P00000002", "P00000003"}) {
        EXPECT_NE(end.find("Pedido " + folio + ": rechazado por el servidor. Al buscar"),
                  std::string::npos)
            << end;
    }
    EXPECT_NE(end.find("Cobro C00000002: rechazado por el servidor. No existe la forma de cobro "
                       "3."),
              std::string::npos)
        << end;
    EXPECT_NE(end.find("Depósito FICHA2 del "), std::string::npos) << end;
    EXPECT_NE(end.find("Depósito FICHA3 del " + text::format_ddmmyyyy(text::now_local().date) +
                       " por 1,234.50: rechazado por el servidor. No fue posible insertar el "
                       "depósito No:3"),
              std::string::npos)
        << end;
}

// A trigger makes every update of a visit fail, so the server takes the visit but the device
// cannot mark it. This is an error of the local database and stops the run, unlike a refusal by
// the server.
TEST_F(DriverTest, ALocalDatabaseErrorNamesTheUploadBeforeItsOwnText) {
    seed_day();
    local.execute("CREATE EXCEPTION E_PRUEBA 'Visita bloqueada'");
    local.execute(
        "CREATE TRIGGER T_PRUEBA FOR KXRUTA_VISITAS BEFORE UPDATE AS BEGIN EXCEPTION E_PRUEBA; "
        "END");
    SyncDriver d = driver();
    EXPECT_EQ(d.SincronizarDocumentos().outcome, Outcome::Stopped);
    const std::string& end = prompt.messages.back();
    const std::string head = "Ocurrió un error al sincronizar las visitas.\rDetalle: ";
    EXPECT_TRUE(end.starts_with(head)) << end;
    // The database's own text must come after the sentence for the agent, that is, beyond the
    // length of head.
    EXPECT_GT(end.find("E_PRUEBA"), head.size()) << end;
}

// The upload is accepted but the verification answers N. A deposit is counted after its
// verification, so the summary shows 0 and the deposit stays pending.
TEST_F(DriverTest, ADepositTheServerDoesNotHoldIsNotCountedAsUpdated) {
    seed_day();
    wire.answers["VerificarDep"] = [](const Request&) {
        return HttpReply{200, generic_reply("N", "")};
    };
    SyncDriver d = driver();
    ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed);
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_DEPOSITOS_CC"), "N");
    EXPECT_EQ(prompt.messages.back(),
              "No todos los documentos se actualizaron.\rSe actualizaron: \r1 pedidos.\r1 "
              "cobros.\r1 visitas.\r0 depósitos.\r\rNo se sincronizaron:\rDepósito FICHA1 del " +
                  text::format_ddmmyyyy(text::now_local().date) + ": el servidor no lo tiene.");
}

// A 0 comes without a reason, so the driver adds a sentence of its own. It must appear both in the
// message and in the closing list.
TEST_F(DriverTest, AnOrderAnsweredZeroIsToldAsRefused) {
    seed_day();
    wire.answers["InsertaPedidos"] = [](const Request&) { return HttpReply{200, "0"}; };
    SyncDriver d = driver();
    ASSERT_EQ(d.SincronizarDocumentos().outcome, Outcome::Completed);
    EXPECT_EQ(status("SELECT ESTATUS FROM KXRUTA_PEDIDOS"), "N");
    EXPECT_NE(
        prompt.all().find("Ocurrió un error al momento de sincronizar los pedidos.\rError: El "
                          "servidor no lo aceptó, sin decir por qué."),
        std::string::npos)
        << prompt.all();
    EXPECT_NE(prompt.messages.back().find("Pedido P00000001: rechazado por el servidor. El "
                                          "servidor no lo aceptó, sin decir por qué."),
              std::string::npos)
        << prompt.messages.back();
}

TEST_F(DriverTest, ASecondHandshakeThatFailsStillTellsWhatWasRefused) {
    seed_day();
    int calls = 0;
    wire.answers["GetClaveAgente"] = [&](const Request&) {
        // The count is raised before the comparison, so the first call gets the good reply and
        // later ones get status 500.
        return ++calls == 1 ? HttpReply{200, agent_reply("A1", "S", "0")} : HttpReply{500, "x"};
    };
    wire.answers["InsertaPedidos"] = [](const Request&) {
        return HttpReply{200, "Sin vendedor.\rAl buscar configuración del agente.\r"};
    };
    SyncDriver d = driver();
    const RunResult r = d.SincronizarTodo(Period::UnDia);
    EXPECT_EQ(r.outcome, Outcome::SecondHandshakeFailed);
    // The date of the last synchronisation is left empty, since the run did not reach its end.
    EXPECT_TRUE(r.last_sync.empty());
    EXPECT_EQ(prompt.messages.back(),
              "No se pudo validar el agente al terminar la sincronización; lo ya enviado queda en "
              "el servidor.\rError: Error en respuesta post 500 GetClaveAgente.\r\rNo se "
              "sincronizaron:\rPedido P00000001: rechazado por el servidor. Al buscar "
              "configuración del agente. Detalle: Sin vendedor.");
}

// These check the text functions alone, without a driver or database. The server separates the
// parts of its texts with \r; a \n belongs to a part and stays inside it.
TEST(ServerTexts, TheStepComesBeforeTheServersOwnText) {
    // In the first pair the step and its folio move to the front, the database's text follows as
    // the detail, and the closing "USUARIO X" is dropped. A text without a step is not rearranged
    // and gets no "Detalle:" label.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"violation of FOREIGN KEY\n-detail\rAl insertar el detalle.\rFolio: P1\rUSUARIO X",
         "Al insertar el detalle.\rFolio: P1\rDetalle: violation of FOREIGN KEY\n-detail"},
        {"Sin vendedor.\rAl buscar configuración del agente.\r",
         "Al buscar configuración del agente.\rDetalle: Sin vendedor."},
        {"El documento no se pudo leer.\r\r", "El documento no se pudo leer."},  // no step
        {"Texto sin pasos", "Texto sin pasos"},
        {"Texto\r", "Texto\r"},
    };
    for (const auto& [server, shown] : cases) {
        EXPECT_EQ(detail::steps_first(server), shown) << server;
    }
    // A run of line breaks becomes one space, and a break at the end leaves none.
    EXPECT_EQ(detail::one_line("a\r\rb\nc\r"), "a b c");
}

}  // namespace
}  // namespace velmor::sync
