// The call frame over the demo company: the frame alone commits, once, and a failure (the
// commit's included) leaves nothing and answers in the method's form with its step trail.
// Commits are counted by a database trigger that logs every read-write commit.
#include <gtest/gtest.h>

#include "platform/text/dates.h"
#include "server/binding.h"
#include "server/erp_config.h"
#include "server/tests/uploads_fixture.h"

using namespace velmor;
using namespace velmor::server;
using namespace velmor::server::testing;

namespace {

// FRAME_COMMITS gets a row per read-write commit; a commit fails while its transaction holds
// an order, a collection or a FRAME_ROWS row named "RECHAZO...".
class FrameTest : public UploadsTest {
  protected:
    static void SetUpTestSuite() {
        UploadsTest::SetUpTestSuite();
        install_commit_log();
        usuario =
            scalar("SELECT USUARIO_DANTREXA FROM KXRUTA_AGENTES WHERE CLAVE = ?", {agent}).value();
        moneda = id("SELECT FIRST 1 MONEDA_ID FROM MONEDAS ORDER BY MONEDA_ID");
        cliente =
            id("SELECT FIRST 1 CLIENTE_ID FROM CLIENTES WHERE VENDEDOR_ID IS NOT NULL "
               "ORDER BY CLIENTE_ID");
        articulo =
            id("SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE ES_JUEGO = 'N' "
               "ORDER BY ARTICULO_ID");
        forma = id("SELECT FIRST 1 FORMA_COBRO_CC_ID FROM FORMAS_COBRO_CC ORDER BY 1");
        nombre = scalar("SELECT FIRST 1 NOMBRE FROM CLIENTES ORDER BY CLIENTE_ID").value();
    }

    static void install_commit_log() {
        server().execute({
            "CREATE TABLE FRAME_COMMITS (TX BIGINT)",
            "CREATE TABLE FRAME_ROWS (VALOR VARCHAR(40))",
            "CREATE EXCEPTION E_FRAME_COMMIT 'Confirmacion rechazada'",
        });
        server().execute({
            "CREATE TRIGGER FRAME_LOG_COMMIT ON TRANSACTION COMMIT AS "
            "DECLARE RO SMALLINT; "
            "BEGIN "
            "  IF (EXISTS (SELECT 1 FROM FRAME_ROWS WHERE VALOR STARTING WITH 'RECHAZO') OR "
            "      EXISTS (SELECT 1 FROM DOCTOS_VE WHERE FOLIO STARTING WITH 'RECHAZO') OR "
            "      EXISTS (SELECT 1 FROM KXRUTA_CC WHERE FOLIO STARTING WITH 'RECHAZO')) THEN "
            "    EXCEPTION E_FRAME_COMMIT; "
            "  SELECT MON$READ_ONLY FROM MON$TRANSACTIONS "
            "    WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION INTO :RO; "
            "  IF (RO = 0) THEN INSERT INTO FRAME_COMMITS VALUES (CURRENT_TRANSACTION); "
            "END",
        });
    }

    static std::int64_t commits() { return count("SELECT COUNT(*) FROM FRAME_COMMITS"); }
    static std::int64_t frame_rows(const std::string& valor) {
        return count("SELECT COUNT(*) FROM FRAME_ROWS WHERE VALOR = ?", {valor});
    }

    static std::string today() { return text::format_ddmmyyyy(text::now_local().date); }

    // An order of one line; a warehouse the company lacks is refused by the header insert (the
    // demo agent's orders choose their warehouse).
    static std::string order(const std::string& folio, std::int32_t almacen_id = 0) {
        return "<Pedido><Enc><Fecha>" + today() + "</Fecha><Folio>" + folio +
               "</Folio><ClienteId>" + std::to_string(cliente) +
               "</ClienteId><OrdenCompra></OrdenCompra><FechaEntrega></FechaEntrega><MonedaId>" +
               std::to_string(moneda) +
               "</MonedaId><Descripcion>Ruta</Descripcion><ImporteNeto>10</ImporteNeto>"
               "<TotalImpuestos>0</TotalImpuestos><SustituirImpuesto>N</SustituirImpuesto>"
               "<AlmacenId>" +
               std::to_string(almacen_id) +
               "</AlmacenId><DirConsigId>0</DirConsigId></Enc><Detalles>"
               "<Det posicion=\"1\"><ArticuloId>" +
               std::to_string(articulo) +
               "</ArticuloId><PrecioUnitario>10</PrecioUnitario><PctjeDsctoPromo>0"
               "</PctjeDsctoPromo><PctjeDsctoVol>0</PctjeDsctoVol><PctjeDsctoCli>0"
               "</PctjeDsctoCli><PctjeDscto>0</PctjeDscto><Notas></Notas><Unidades>1</Unidades>"
               "<SubDetalles></SubDetalles></Det></Detalles></Pedido>";
    }
    static std::vector<std::string> orders(const std::string& items) {
        return {upload_param("<Pedidos>" + items + "</Pedidos>"), agent};
    }
    static std::vector<std::string> visits(const std::string& inicio) {
        return {upload_param("<Visitas><Visita><Fecha>" + today() + "</Fecha><Cliente>" + nombre +
                             "</Cliente><TotalCobros>1</TotalCobros><TotalPedidos>0"
                             "</TotalPedidos><MotivoVisitaInefectivaCob>"
                             "</MotivoVisitaInefectivaCob><MotivoVisitaInefectivaPed>"
                             "</MotivoVisitaInefectivaPed><HoraInicio>" +
                             inicio +
                             "</HoraInicio><HoraFin>23:59</HoraFin><Observaciones>"
                             "</Observaciones></Visita></Visitas>"),
                agent};
    }
    static std::vector<std::string> collections(const std::string& folio,
                                                const std::string& importe) {
        return {upload_param("<Cobros><Cobro><fecha>" + today() +
                             "</fecha><aplicacion>"
                             "</aplicacion><folio>" +
                             folio + "</folio><cliente_id>" + std::to_string(cliente) +
                             "</cliente_id><importe>" + importe + "</importe><forma_cobro_id>" +
                             std::to_string(forma) +
                             "</forma_cobro_id><descripcion></descripcion><anticipo>0"
                             "</anticipo><folio_factura></folio_factura><referencia>"
                             "</referencia><banco></banco><no_cheque></no_cheque></Cobro>"
                             "</Cobros>"),
                agent};
    }

    // A method of the test's own, in the given forms, run in the server's frame with one value.
    static CallResult run(MethodBody body, const std::string& valor,
                          TransactionForm form = TransactionForm::Commit,
                          FailureForm failure = {.kind = FailureForm::Kind::Caught,
                                                 .trail = FailureForm::Trail::AfterMessage}) {
        const MethodSpec spec{
            "PruebaMarco",
            {{"Valor", ParamType::Text, Direction::In}, {"Error", ParamType::Text, Direction::Var}},
            form,
            failure,
            body};
        JsonValue v;
        v.kind = JsonValue::Kind::String;
        v.text = valor;
        return run_call(server().context(), spec, bind_parameters(spec, "Metodo.PruebaMarco", {v}));
    }

    static inline std::string usuario, nombre;
    static inline std::int32_t moneda = 0, cliente = 0, articulo = 0, forma = 0;
    static constexpr std::int32_t kUnknownWarehouse = 999999;
};

// Every upload commits once when it succeeds, and not at all when it fails after its writes.
TEST_F(FrameTest, UploadsCommitOnceOrLeaveNothing) {
    struct Case {
        std::string name;
        std::string method;
        std::vector<std::string> params;
        std::string reply_start;
        std::string stored_sql;  // rows the upload would write
        std::int64_t stored;
        std::int64_t commits;
    };
    const std::string orders_sql = "SELECT COUNT(*) FROM DOCTOS_VE WHERE FOLIO STARTING WITH 'FR'";
    const std::vector<Case> cases = {
        {"two orders", "InsertaPedidos", orders(order("FR01") + order("FR02")), "1", orders_sql, 2,
         1},
        {"second order fails", "InsertaPedidos",
         orders(order("FR03") + order("FR04", kUnknownWarehouse)), "", orders_sql, 2, 0},
        {"a visit", "Visitas", visits("06:01"), "1",
         "SELECT COUNT(*) FROM KXRUTA_VISITAS WHERE HORA_INICIO = '06:01:00'", 1, 1},
        {"a collection", "InsertaCobros", collections("FRC01", "25"), "<Cobros>",
         "SELECT COUNT(*) FROM KXRUTA_CC WHERE FOLIO = 'FRC01'", 1, 1},
        {"a collection that does not convert", "InsertaCobros", collections("FRC02", "x"),
         " 'x' is not a valid floating point value",
         "SELECT COUNT(*) FROM KXRUTA_CC WHERE FOLIO = 'FRC02'", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = commits();
        const Reply r = post(c.method, c.params);
        EXPECT_EQ(r.status, 200);
        if (c.reply_start.empty()) {
            EXPECT_TRUE(r.body.find("\rAl insertar el encabezado.\rFolio: FR04\r") !=
                        std::string::npos)
                << r.body;
        } else {
            EXPECT_TRUE(r.body.starts_with(c.reply_start)) << r.body;
        }
        EXPECT_EQ(commits() - before, c.commits) << r.body;
        EXPECT_EQ(count(c.stored_sql), c.stored) << r.body;
    }
}

// A commit that the database refuses is the upload's failure: its text carries the step trail
// as it stood after the last write, and nothing stays.
TEST_F(FrameTest, RefusedCommitAnswersWithTheStepTrail) {
    const std::int64_t before = commits();
    const Reply o = post("InsertaPedidos", orders(order("RECHAZO1")));
    EXPECT_TRUE(o.body.find("E_FRAME_COMMIT") != std::string::npos) << o.body;
    EXPECT_TRUE(
        o.body.ends_with("\rAl iniciar ciclo de detalles-componentes.\rFolio: RECHAZO1"
                         "\rUSUARIO_CREADOR " +
                         usuario))
        << o.body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM DOCTOS_VE WHERE FOLIO = 'RECHAZO1'"), 0);

    const Reply c = post("InsertaCobros", collections("RECHAZO2", "30"));
    EXPECT_TRUE(c.body.starts_with("Importes. Folio: Z")) << c.body;
    EXPECT_TRUE(c.body.find(" * RECHAZO2 30 ") != std::string::npos) << c.body;
    EXPECT_TRUE(c.body.find("E_FRAME_COMMIT") != std::string::npos) << c.body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_CC WHERE FOLIO = 'RECHAZO2'"), 0);
    EXPECT_EQ(commits(), before);
}

// The order failure text: the message, the step, and the header insert's note on the value it
// bound last.
TEST_F(FrameTest, OrderFailureTextCarriesStepAndNote) {
    const Reply r = post("InsertaPedidos", orders(order("FR10", kUnknownWarehouse)));
    EXPECT_TRUE(
        r.body.ends_with("\rAl insertar el encabezado.\rFolio: FR10\rUSUARIO_CREADOR " + usuario))
        << r.body;
    EXPECT_FALSE(r.body.starts_with("\r")) << r.body;  // the database's message comes first
}

// One row of FRAME_ROWS with the call's value, and a step naming it.
void write_row(Call& call) {
    call.trail().step = "Al escribir " + call.text("Valor");
    db::Statement q(call.transaction(), "INSERT INTO FRAME_ROWS (VALOR) VALUES (:VALOR)");
    q.set("VALOR", call.text("Valor"));
    q.execute();
}

TEST_F(FrameTest, FrameEndsTheTransactionAsItsFormSays) {
    struct Case {
        std::string name;
        MethodBody body;
        TransactionForm form;
        std::string reply;
        std::int64_t stored;
        std::int64_t commits;
    };
    const std::vector<Case> cases = {
        {"success commits once", [](Call& c) { write_row(c), c.reply("1"); },
         TransactionForm::Commit, "1", 1, 1},
        {"a failure after the write leaves nothing",
         [](Call& c) {
             write_row(c);
             throw std::runtime_error("falla");
         },
         TransactionForm::Commit, "falla\rAl escribir b\r", 0, 0},
        {"a body that rolls back keeps its reply",
         [](Call& c) {
             write_row(c);
             c.roll_back();
             c.reply("sin cambios");
         },
         TransactionForm::Commit, "sin cambios", 0, 0},
        {"a form without commit keeps nothing", [](Call& c) { write_row(c), c.reply("1"); },
         TransactionForm::NoCommit, "1", 0, 0},
        {"a refused commit is the method's failure", [](Call& c) { write_row(c), c.reply("1"); },
         TransactionForm::Commit, "", 0, 0},
    };
    const std::string valores = "abcde";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The last case writes a row the commit refuses.
        const std::string valor = i + 1 == cases.size() ? "RECHAZO" : std::string(1, valores[i]);
        const std::int64_t before = commits();
        const CallResult r = run(c.body, valor, c.form);
        EXPECT_EQ(r.status, 200);
        if (c.reply.empty()) {
            EXPECT_TRUE(r.body.find("E_FRAME_COMMIT") != std::string::npos) << r.body;
            EXPECT_TRUE(r.body.ends_with("\rAl escribir RECHAZO\r")) << r.body;
        } else {
            EXPECT_EQ(r.body, c.reply);
        }
        EXPECT_EQ(frame_rows(valor), c.stored);
        EXPECT_EQ(commits() - before, c.commits);
    }
}

// The platform sends a reply text of one blank as an empty body, a failure text included.
TEST_F(FrameTest, OneBlankReplyIsAnEmptyBody) {
    EXPECT_EQ(run([](Call& c) { c.reply(" "); }, "", TransactionForm::None).body, "");
    EXPECT_EQ(run([](Call& c) { c.reply("  "); }, "", TransactionForm::None).body, "  ");
    const FailureForm step_first{.kind = FailureForm::Kind::Caught,
                                 .trail = FailureForm::Trail::BeforeMessage};
    const CallResult r =
        run([](Call&) { throw std::runtime_error(""); }, "", TransactionForm::None, step_first);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
}

// A company without the customer user field DIA_DE_VISITA.
class VisitDayProbeTest : public FrameTest {
  protected:
    static void SetUpTestSuite() {
        FrameTest::SetUpTestSuite();
        server().execute({"ALTER TABLE LIBRES_CLIENTES DROP CONSTRAINT CK_LIBRES_CLIENTES_DIA"});
        server().execute({"ALTER TABLE LIBRES_CLIENTES DROP DIA_DE_VISITA"});
    }
};

// The probe answers no and leaves its caller's transaction and work as they were.
TEST_F(VisitDayProbeTest, ProbeLeavesTheCallersWork) {
    db::Transaction tr(server().db());
    db::Statement q(tr, "INSERT INTO FRAME_ROWS (VALOR) VALUES ('antes de la sonda')");
    q.execute();
    EXPECT_FALSE(dia_de_visita_registrado(tr));
    ASSERT_TRUE(tr.is_active());
    tr.commit();
    EXPECT_EQ(frame_rows("antes de la sonda"), 1);
    // Only a missing field answers no; another failure is the caller's to report.
    EXPECT_THROW(dia_de_visita_registrado(tr), db::Error);
}

// The visit-day block rolls back when the probe fails, as its method says; the other customer
// blocks commit once.
TEST_F(VisitDayProbeTest, VisitDayBlockRollsBackWhenTheFieldIsMissing) {
    std::int64_t before = commits();
    const Reply r = post("GetLCClientes", {agent, "0"});
    EXPECT_EQ(r.body, std::string(kFaltaDiaDeVisita));
    EXPECT_EQ(commits(), before);

    before = commits();
    const Reply other = post("GetCClientes", {agent, "0"});
    EXPECT_TRUE(other.body.starts_with("<?xml")) << other.body;
    EXPECT_EQ(commits() - before, 1);
}

}  // namespace
