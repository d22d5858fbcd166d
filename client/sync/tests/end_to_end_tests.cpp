// The documents road against the real server over loopback on the demo company: a day's
// documents uploaded and verified, sent again harmlessly, and runs cut between an upload and its
// verification, then run again; a new customer's upload and a day's catalogue run cut halfway.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "client/sync/catalogue_roads.h"
#include "client/sync/driver.h"
#include "client/sync/tests/kept_peer.h"
#include "client/sync/tests/server_suite.h"
#include "platform/text/decimal.h"
#include "testing/server.h"

namespace velmor::sync {
namespace {

using namespace testing;
using text::Decimal;

// The wire, cut once at one method: after the server answered (the reply is lost) or before the
// request leaves.
class CuttingTransport : public Transport {
  public:
    enum class Cut { AfterReply, BeforeSend };
    CuttingTransport(std::string method = {}, Cut cut = Cut::AfterReply, int call = 1)
        : method_(std::move(method)), cut_(cut), call_(call) {}
    bool cut() const { return done_; }
    // The document of the last request of a method, empty when there was none.
    std::string last_document(const std::string& method) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (it->method == method) {
                return decoded_document(it->params.at(0));
            }
        }
        return {};
    }
    std::vector<Request> sent;

  protected:
    HttpReply exchange(const std::string& url, std::string_view body, Delivery delivery) override {
        const bool here =
            !done_ && !method_.empty() && url.ends_with("/" + method_) && ++calls_ == call_;
        if (here && cut_ == Cut::BeforeSend) {
            done_ = true;
            throw TransportError("Service Unavailable: corte antes de " + method_);
        }
        sent.push_back({url.substr(url.rfind('/') + 1), body_params(body), delivery});
        HttpReply reply = curl_.post(url, body, delivery);
        if (here) {
            done_ = true;
            throw TransportError("Service Unavailable: corte después de " + method_);
        }
        return reply;
    }

  private:
    CurlTransport curl_;
    std::string method_;
    Cut cut_;
    int call_, calls_ = 0;
    bool done_ = false;
};

class EndToEnd : public ServerSuite<EndToEnd> {
  protected:
    static void SetUpTestSuite() {
        start({.tag = "sync-e2e",
               .demo = erp::DemoSize{}.set_articles(60).set_customers(12).set_agents(2)});
        server_->execute({"ALTER SEQUENCE FOLIOS_TEMP RESTART WITH 500000"});
        db::Transaction tr(server_->db());
        auto first = [&](std::string_view sql) {
            db::Statement st(tr, sql);
            st.open();
            st.fetch();
            return std::pair{st.get_int32(0).value_or(0), st.get_text(1).value_or("")};
        };
        std::tie(cliente_, nombre_) = first(
            "SELECT FIRST 1 CLIENTE_ID, NOMBRE FROM CLIENTES WHERE VENDEDOR_ID IS NOT NULL "
            "ORDER BY CLIENTE_ID");
        std::tie(articulo_, clave_) = first(
            "SELECT FIRST 1 A.ARTICULO_ID, (SELECT FIRST 1 C.CLAVE_ARTICULO FROM "
            "CLAVES_ARTICULOS C WHERE C.ARTICULO_ID = A.ARTICULO_ID) FROM ARTICULOS A WHERE "
            "A.ES_JUEGO = 'N' AND EXISTS (SELECT 1 FROM IMPUESTOS_ARTICULOS I WHERE "
            "I.ARTICULO_ID = A.ARTICULO_ID) ORDER BY A.ARTICULO_ID");
        moneda_ = first("SELECT FIRST 1 MONEDA_ID, '' FROM MONEDAS ORDER BY MONEDA_ID").first;
        forma_ =
            first("SELECT FIRST 1 FORMA_COBRO_CC_ID, '' FROM FORMAS_COBRO_CC ORDER BY 1").first;
        cuenta_ = first("SELECT FIRST 1 CUENTA_BAN_ID, '' FROM CUENTAS_BANCARIAS ORDER BY 1").first;
        db::Statement pct(tr,
                          "SELECT COALESCE(SUM(I.PCTJE_IMPUESTO), 0) FROM IMPUESTOS_ARTICULOS IA "
                          "JOIN IMPUESTOS I ON I.IMPUESTO_ID = IA.IMPUESTO_ID WHERE "
                          "IA.ARTICULO_ID = ?");
        pct.set(0, articulo_);
        pct.open();
        pct.fetch();
        pct_ = pct.get_decimal(0).value();
    }

    std::int64_t erp_count(const std::string& sql, const std::string& value) {
        db::Transaction tr(server_->db());
        db::Statement st(tr, sql);
        st.set(0, value);
        st.open();
        st.fetch();
        return st.get_int64(0).value_or(0);
    }
    std::int64_t erp_orders(const std::string& folio) {
        return erp_count("SELECT COUNT(*) FROM DOCTOS_VE WHERE TIPO_DOCTO = 'P' AND FOLIO = ?",
                         folio);
    }
    std::int64_t erp_collections(const std::string& folio) {
        return erp_count("SELECT COUNT(*) FROM KXRUTA_CC WHERE FOLIO = ?", folio);
    }
    std::int64_t erp_visits(const std::string& hora) {
        return erp_count("SELECT COUNT(*) FROM KXRUTA_VISITAS WHERE HORA_INICIO = ?", hora);
    }
    std::int64_t erp_deposits(const std::string& ficha) {
        return erp_count("SELECT COUNT(*) FROM DEPOSITOS_CC WHERE REFER_MOVTO_BANCARIO = ?", ficha);
    }

    // One device's day: an order of three units at 12.50 less 10 %, a collection of 100 paid as
    // 80 plus an advance of 20, a visit, and a deposit of the collection.
    struct Day {
        std::string folio_pedido, folio_cobro, hora, ficha;
    };
    Day seed(LocalDatabase& local, int n) {
        const std::string k = std::to_string(n);
        Day day{"E" + std::string(8 - k.size(), '0') + k, "R" + std::string(8 - k.size(), '0') + k,
                "1" + std::to_string(n % 10) + ":0" + std::to_string(n % 6) + ":00", "FICHA" + k};
        const Decimal neto = Decimal::parse_or_throw("33.75");
        const Decimal impuestos =
            Decimal::divide(Decimal::multiply(neto, pct_, 8), Decimal::from_int(100), 2);
        local.execute("UPDATE OR INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (" +
                      std::to_string(cliente_) + ", '" + nombre_ + "') MATCHING (CLIENTE_ID)");
        local.execute(
            "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, MONEDA_ID, "
            "DESCRIPCION, IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS, ALMACEN_ID, "
            "DIR_CONSIG_ID) VALUES (" +
            k + ", CURRENT_DATE, '" + day.folio_pedido + "', " + std::to_string(cliente_) + ", " +
            std::to_string(moneda_) + ", 'Pedido \"de ruta\"', " + neto.to_string() + ", " +
            impuestos.to_string() + ", 'N', 0, 0)");
        local.execute(
            "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, ARTICULO_ID, "
            "CLAVE_ARTICULO, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, PCTJE_DSCTO, "
            "PRECIO_TOTAL_NETO, PRECIO_TOTAL_IMP, NOTAS, UNIDADES) VALUES (" +
            k + "1, " + k + ", " + std::to_string(articulo_) + ", '" + clave_ +
            "', 12.5, 14.5, 10, 33.75, 39.15, 'sin prisa', 3)");
        local.execute(
            "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, APLICACION, FOLIO, CLIENTE_ID, "
            "IMPORTE, FORMA_COBRO_ID, ANTICIPO, ESTATUS, VISITA_ID, REFERENCIA) VALUES (" +
            k + "2, CURRENT_DATE, CURRENT_DATE, '" + day.folio_cobro + "', " +
            std::to_string(cliente_) + ", 80, " + std::to_string(forma_) + ", 20, 'N', 0, 'R1')");
        local.execute(
            "INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID, FECHA, HORA_INICIO, "
            "HORA_FIN, COBROS_TOTAL, PEDIDOS_TOTAL, SINCRONIZADO, OBSERVACIONES) "
            "VALUES (" +
            k + "3, " + std::to_string(cliente_) + ", CURRENT_DATE, '" + day.hora + "', '" +
            day.hora + "', 100, 39.15, 'N', 'Todo bien')");
        local.execute(
            "INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, FORMA_COBRO_CC_ID, "
            "CUENTA_BAN_ID, REFER_MOVTO_BANCARIO, IMPORTE, ESTATUS) VALUES (" +
            k + "4, CURRENT_DATE, " + std::to_string(forma_) + ", " + std::to_string(cuenta_) +
            ", '" + day.ficha + "', 100, 'N')");
        local.execute(
            "INSERT INTO KXRUTA_DEPOSITOS_CC_DET (DEPOSITO_CC_DET_ID, DEPOSITO_CC_ID, "
            "COBRO_ID) VALUES (" +
            k + "5, " + k + "4, " + k + "2)");
        return day;
    }

    RunResult run(LocalDatabase& local, Transport& wire) {
        return device_driver(local, wire).SincronizarDocumentos();
    }

    // Statuses of the device's documents: order, collection, visit, deposit.
    static std::string statuses(LocalDatabase& local) {
        return local
            .scalar(
                "SELECT (SELECT ESTATUS FROM KXRUTA_PEDIDOS) || (SELECT ESTATUS FROM "
                "KXRUTA_COBROS) || (SELECT SINCRONIZADO FROM KXRUTA_VISITAS) || "
                "(SELECT ESTATUS FROM KXRUTA_DEPOSITOS_CC) FROM RDB$DATABASE")
            .value_or("?");
    }

    void expect_stored_once(const Day& day) {
        EXPECT_EQ(erp_orders(day.folio_pedido), 1);
        EXPECT_EQ(erp_collections(day.folio_cobro), 1);
        EXPECT_EQ(erp_visits(day.hora), 1);
        EXPECT_EQ(erp_deposits(day.ficha), 1);
    }

    static inline std::int32_t cliente_ = 0, articulo_ = 0, moneda_ = 0, forma_ = 0, cuenta_ = 0;
    static inline std::string nombre_, clave_;
    static inline Decimal pct_;
};

TEST_F(EndToEnd, ADayIsUploadedVerifiedAndSentAgainHarmlessly) {
    LocalDatabase local;
    const Day day = seed(local, 1);
    CuttingTransport wire;
    ASSERT_EQ(run(local, wire).outcome, Outcome::Completed) << prompt.all();
    EXPECT_EQ(statuses(local), "CCSS") << prompt.all();
    EXPECT_EQ(prompt.messages.back(),
              "Los documentos se han actualizado correctamente.\rSe "
              "actualizaron: \r1 pedidos.\r1 cobros.\r1 visitas.\r1 "
              "depósitos.");
    expect_stored_once(day);
    EXPECT_EQ(erp_count("SELECT COUNT(*) FROM DOCTOS_VE WHERE FOLIO = ? AND DESCRIPCION = "
                        "'Pedido \"de ruta\"'",
                        day.folio_pedido),
              1);

    // Everything pending again: the server stores nothing twice and the statuses come back.
    local.execute("UPDATE KXRUTA_PEDIDOS SET ESTATUS = 'N'");
    local.execute("UPDATE KXRUTA_COBROS SET ESTATUS = 'N'");
    local.execute("UPDATE KXRUTA_VISITAS SET SINCRONIZADO = 'N'");
    local.execute("UPDATE KXRUTA_DEPOSITOS_CC SET ESTATUS = 'N'");
    prompt.messages.clear();
    CuttingTransport again;
    ASSERT_EQ(run(local, again).outcome, Outcome::Completed) << prompt.all();
    EXPECT_EQ(statuses(local), "CCSS") << prompt.all();
    expect_stored_once(day);
}

TEST_F(EndToEnd, ARunCutBetweenAnUploadAndItsVerificationIsRunAgain) {
    using Cut = CuttingTransport::Cut;
    const std::vector<std::pair<std::string, Cut>> cuts = {
        {"InsertaPedidos", Cut::AfterReply}, {"VerificaPedido", Cut::BeforeSend},
        {"InsertaCobros", Cut::AfterReply},  {"VerificarCR", Cut::BeforeSend},
        {"Visitas", Cut::AfterReply},        {"InsertaDepositos", Cut::AfterReply},
        {"VerificarDep", Cut::BeforeSend},
    };
    int n = 10;
    for (const auto& [method, cut] : cuts) {
        SCOPED_TRACE(method);
        LocalDatabase local;
        const Day day = seed(local, ++n);
        CuttingTransport cutting(method, cut);
        run(local, cutting);
        EXPECT_TRUE(cutting.cut());
        EXPECT_NE(statuses(local), "CCSS");
        CuttingTransport whole;
        ASSERT_EQ(run(local, whole).outcome, Outcome::Completed) << prompt.all();
        EXPECT_EQ(statuses(local), "CCSS") << prompt.all();
        expect_stored_once(day);
    }
}

// Through a relay that closes the kept connection now and then, and closes it once after passing
// an upload on (the server stored it, its reply is lost): the upload reached the server once. The
// next run, through a steady relay, verifies the day on one connection and one of each upload's
// own.
TEST_F(EndToEnd, AnUploadOnAConnectionClosedUnderItIsNotSentTwice) {
    using Act = KeptPeer::Act;
    const std::vector<std::string> uploads = {"InsertaPedidos", "InsertaCobros", "Visitas",
                                              "InsertaDepositos"};
    auto upload = [&](const std::string& path) {
        return std::any_of(uploads.begin(), uploads.end(),
                           [&](const std::string& m) { return path.ends_with("/" + m); });
    };
    int day_number = 80;
    for (const std::string& method : uploads) {
        SCOPED_TRACE(method);
        LocalDatabase local;
        const Day day = seed(local, ++day_number);
        std::atomic<bool> cut = false;
        KeptPeer unsteady(
            [&](int n, int k, const std::string& path) {
                if (path.ends_with("/" + method) && !cut.exchange(true)) {
                    return Act::PassThenClose;
                }
                // A kept connection may be closed on reading a request; a new one is not.
                return upload(path)          ? Act::Keep
                       : n % 3 == 1          ? Act::AnswerThenClose
                       : k > 0 && n % 5 == 2 ? Act::CloseUnanswered
                                             : Act::Keep;
            },
            server_->port());
        CurlTransport wire;
        const auto keys = std::map<std::string, std::string>{};
        EXPECT_EQ(loopback_driver(local, wire, unsteady.port(), keys, prompt, progress, hooks)
                      .SincronizarDocumentos()
                      .outcome,
                  Outcome::ConnectionFailed)
            << prompt.all();
        EXPECT_EQ(unsteady.count(method), 1);

        KeptPeer steady([](int, int, const std::string&) { return Act::Keep; }, server_->port());
        CurlTransport again;
        ASSERT_EQ(loopback_driver(local, again, steady.port(), keys, prompt, progress, hooks)
                      .SincronizarDocumentos()
                      .outcome,
                  Outcome::Completed)
            << prompt.all();
        EXPECT_EQ(statuses(local), "CCSS") << prompt.all();
        expect_stored_once(day);
        int sent = 0;
        for (const KeptPeer::Seen& s : steady.seen()) {
            sent += upload(s.path) ? 1 : 0;
        }
        EXPECT_EQ(steady.connections(), 1 + sent);
    }
}

TEST_F(EndToEnd, ALinkLostInTheMiddleOfTheVerificationsKeepsWhatWasVerified) {
    using Cut = CuttingTransport::Cut;
    for (const std::string method : {"VerificaPedido", "VerificarCR"}) {
        SCOPED_TRACE(method);
        LocalDatabase local;
        const Day first = seed(local, 31 + (method == "VerificarCR" ? 10 : 0));
        const Day second = seed(local, 32 + (method == "VerificarCR" ? 10 : 0));
        CuttingTransport cutting(method, Cut::BeforeSend, 2);
        run(local, cutting);
        ASSERT_TRUE(cutting.cut());
        const bool orders = method == "VerificaPedido";
        const std::string sql = orders ? "SELECT LIST(ESTATUS, '') FROM (SELECT ESTATUS FROM "
                                         "KXRUTA_PEDIDOS ORDER BY FOLIO)"
                                       : "SELECT LIST(ESTATUS, '') FROM (SELECT ESTATUS FROM "
                                         "KXRUTA_COBROS ORDER BY FOLIO)";
        // The first verification stands; the second document waits for the next run (an order
        // as sent, a collection as pending).
        EXPECT_EQ(local.scalar(sql).value_or("?"), orders ? "CE" : "CN") << prompt.all();
        CuttingTransport whole;
        ASSERT_EQ(run(local, whole).outcome, Outcome::Completed) << prompt.all();
        EXPECT_EQ(local.scalar(sql).value_or("?"), "CC") << prompt.all();
        expect_stored_once(first);
        expect_stored_once(second);
    }
}

// Two runs in a day. The first: an order whose line names an article the ERP does not have (the
// server refuses it with the database's own text) and a day's other documents. The second: that
// order, still refused, and a new order and collection, which go through. Each summary says what
// its run did and what it could not; neither says "correctamente"; the second sends nothing the
// first had confirmed. Once the order is mended a third run says "correctamente".
TEST_F(EndToEnd, TwoRunsInADayReportWhatEachDidAndWhatWasRefused) {
    LocalDatabase local;
    const Day day = seed(local, 61);
    local.execute("UPDATE KXRUTA_PEDIDOS_DET SET ARTICULO_ID = 999999");
    const std::string kOrders = "Ocurrió un error al momento de sincronizar los pedidos.\rError: ";
    const std::string step = "Al insertar el detalle.\rFolio: " + day.folio_pedido;

    CuttingTransport first;
    ASSERT_EQ(run(local, first).outcome, Outcome::Completed) << prompt.all();
    EXPECT_EQ(statuses(local), "NCSS") << prompt.all();
    EXPECT_EQ(erp_orders(day.folio_pedido), 0);
    // The system's message, the server's step and folio, then the database's text.
    const auto refusal = std::find_if(prompt.messages.begin(), prompt.messages.end(),
                                      [&](const std::string& m) { return m.starts_with(kOrders); });
    ASSERT_NE(refusal, prompt.messages.end()) << prompt.all();
    EXPECT_TRUE(refusal->starts_with(kOrders + step + "\rDetalle: ")) << *refusal;
    EXPECT_GT(refusal->find("FK_DOCTOS_VE_DET_ARTICULO"), (kOrders + step).size()) << *refusal;
    const std::string summary = prompt.messages.back();
    const std::string refused =
        "Pedido " + day.folio_pedido +
        ": rechazado por el servidor. Al insertar el detalle. Folio: " + day.folio_pedido +
        " Detalle: ";
    EXPECT_TRUE(
        summary.starts_with("No todos los documentos se actualizaron.\rSe actualizaron: "
                            "\r0 pedidos.\r1 cobros.\r1 visitas.\r1 depósitos.\r\rNo se "
                            "sincronizaron:\r" +
                            refused))
        << summary;
    EXPECT_EQ(summary.find("correctamente"), std::string::npos) << summary;

    // Later in the day: another order and collection (with its visit and deposit).
    const Day later = seed(local, 62);
    prompt.messages.clear();
    CuttingTransport second;
    ASSERT_EQ(run(local, second).outcome, Outcome::Completed) << prompt.all();
    const std::string collections = second.last_document("InsertaCobros");
    EXPECT_NE(collections.find(later.folio_cobro), std::string::npos) << collections;
    EXPECT_EQ(collections.find(day.folio_cobro), std::string::npos) << collections;
    expect_stored_once(later);
    EXPECT_EQ(erp_collections(day.folio_cobro), 1);
    EXPECT_EQ(erp_orders(day.folio_pedido), 0);
    EXPECT_EQ(prompt.messages.back(),
              "No todos los documentos se actualizaron.\rSe actualizaron: \r1 pedidos.\r1 "
              "cobros.\r1 visitas.\r1 depósitos.\r\rNo se sincronizaron:\r" +
                  summary.substr(summary.find(refused)))
        << prompt.messages.back();

    // The order mended: it goes, nothing confirmed goes again, and the run went well.
    local.execute("UPDATE KXRUTA_PEDIDOS_DET SET ARTICULO_ID = " + std::to_string(articulo_));
    prompt.messages.clear();
    CuttingTransport third;
    ASSERT_EQ(run(local, third).outcome, Outcome::Completed) << prompt.all();
    EXPECT_EQ(prompt.messages.back(),
              "Los documentos se han actualizado correctamente.\rSe actualizaron: \r1 "
              "pedidos.\r0 cobros.\r0 visitas.\r0 depósitos.");
    std::vector<std::string> methods;
    for (const Request& r : third.sent) {
        methods.push_back(r.method);
    }
    EXPECT_EQ(methods,
              (std::vector<std::string>{"GetClaveAgente", "InsertaPedidos", "VerificaPedido"}));
    EXPECT_NE(third.last_document("InsertaPedidos").find(day.folio_pedido), std::string::npos);
    expect_stored_once(day);
    expect_stored_once(later);
}

// A day's incremental run cut in the middle of a record-by-record step, its reply lost: the next
// run resumes after the last record written and the catalogues end as those of a device whose
// run was not cut.
TEST_F(EndToEnd, AnIncrementalRunCutInTheMiddleOfAStepResumesToTheUncutTables) {
    ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
    const std::map<std::string, std::string> keys = {{"NuevoCliente", "S"},
                                                     {"SincronizarAlmacenes", "S"}};
    auto load = [&](LocalDatabase& local, Transport& wire, Period period) {
        return run_roads(local, wire, period, keys).outcome;
    };
    // Every device loaded before the office's changes.
    constexpr int kDevices = 2;
    std::vector<std::unique_ptr<LocalDatabase>> devices;
    for (int i = 0; i < kDevices; ++i) {
        devices.push_back(std::make_unique<LocalDatabase>());
        CuttingTransport wire;
        ASSERT_EQ(load(*devices.back(), wire, Period::CargaInicial), Outcome::Completed)
            << prompt.all();
    }
    server_->execute({
        "UPDATE CLIENTES SET CONTACTO1 = 'Contacto ' || CLIENTE_ID, LIMITE_CREDITO = "
        "COALESCE(LIMITE_CREDITO, 0) + 10",
        "UPDATE DIRS_CLIENTES SET CALLE = 'Calle ' || DIR_CLI_ID",
        "UPDATE ARTICULOS SET NOMBRE = NOMBRE || ' *' WHERE ESTATUS = 'A'",
        "UPDATE PRECIOS_ARTICULOS SET PRECIO = PRECIO + 0.75",
    });

    LocalDatabase& uncut = *devices[0];
    CuttingTransport whole;
    ASSERT_EQ(load(uncut, whole, Period::UnDia), Outcome::Completed) << prompt.all();
    const std::string expected = catalogue_dump(uncut.db());
    // The record-by-record steps: a method asked once per id, and how often.
    std::map<std::string, int> per_record;
    for (const Request& r : whole.sent) {
        if (r.method.starts_with("GetCat")) {
            ++per_record[r.method];
        }
    }
    // The customers' step, a reply lost halfway.
    using Cut = CuttingTransport::Cut;
    const std::vector<std::pair<std::string, Cut>> cuts = {{"GetCatClientes", Cut::AfterReply}};
    ASSERT_LE(cuts.size() + 1, static_cast<std::size_t>(kDevices));
    std::size_t device = 0;
    for (const auto& [method, cut] : cuts) {
        SCOPED_TRACE(method);
        const int calls = per_record[method];
        ASSERT_GE(calls, 3) << method;
        LocalDatabase& local = *devices[++device];
        CuttingTransport cutting(method, cut, calls / 2 + 1);
        EXPECT_NE(load(local, cutting, Period::UnDia), Outcome::Completed);
        ASSERT_TRUE(cutting.cut());
        EXPECT_NE(catalogue_dump(local.db()), expected);
        CuttingTransport resumed;
        ASSERT_EQ(load(local, resumed, Period::UnDia), Outcome::Completed) << prompt.all();
        EXPECT_TRUE(catalogue_dump(local.db()) == expected) << catalogue_dump(local.db());
        EXPECT_LT(std::count_if(resumed.sent.begin(), resumed.sent.end(),
                                [&](const Request& r) { return r.method == method; }),
                  calls);
    }
}

// A customer registered on the device, with a consignee and an order, whose upload is cut after
// the server stored it and before the device learnt its id: the next run creates no second
// customer in the ERP and the order names the one customer.
TEST_F(EndToEnd, ANewCustomerCutAfterTheServerStoredItIsNotCreatedTwice) {
    const std::map<std::string, std::string> keys = {{"NuevoCliente", "S"},
                                                     {"NuevoConsignatario", "S"}};
    LocalDatabase local;
    const Day day = seed(local, 71);
    const std::string nombre = "Abarrotes Corte 71";
    local.execute(
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ES_NUEVO, CLAVE_CLIENTE) VALUES (-5, '" +
        nombre + "', 'S', 'NC71')");
    local.execute(
        "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, ES_NUEVO) "
        "VALUES (-8, -5, 'Bodega Corte 71', 'S')");
    local.execute("UPDATE KXRUTA_PEDIDOS SET CLIENTE_ID = -5, DIR_CONSIG_ID = -8");

    CuttingTransport cutting("InsertaClientes", CuttingTransport::Cut::AfterReply);
    device_driver(local, cutting, keys).SincronizarDocumentos();
    ASSERT_TRUE(cutting.cut());
    EXPECT_EQ(erp_count("SELECT COUNT(*) FROM CLIENTES WHERE NOMBRE = ?", nombre), 1);

    prompt.messages.clear();
    CuttingTransport whole;
    ASSERT_EQ(device_driver(local, whole, keys).SincronizarDocumentos().outcome, Outcome::Completed)
        << prompt.all();
    EXPECT_EQ(erp_count("SELECT COUNT(*) FROM CLIENTES WHERE NOMBRE = ?", nombre), 1);
    EXPECT_EQ(erp_orders(day.folio_pedido), 1) << prompt.all();
    EXPECT_EQ(erp_count("SELECT COUNT(*) FROM DOCTOS_VE D JOIN CLIENTES C ON C.CLIENTE_ID = "
                        "D.CLIENTE_ID WHERE D.TIPO_DOCTO = 'P' AND C.NOMBRE = ?",
                        nombre),
              1)
        << prompt.all();
    // One consignee, and the order names it.
    EXPECT_EQ(
        erp_count("SELECT COUNT(*) FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?", "Bodega Corte 71"),
        1);
    EXPECT_EQ(erp_count("SELECT COUNT(*) FROM DOCTOS_VE D JOIN DIRS_CLIENTES A ON A.DIR_CLI_ID = "
                        "D.DIR_CONSIG_ID AND A.CLIENTE_ID = D.CLIENTE_ID WHERE D.TIPO_DOCTO = 'P' "
                        "AND A.NOMBRE_CONSIG = ?",
                        "Bodega Corte 71"),
              1)
        << prompt.all();
    const std::string id = local.scalar("SELECT CLIENTE_ID FROM KXRUTA_PEDIDOS").value_or("?");
    EXPECT_EQ(id,
              local.scalar("SELECT CLIENTE_ID FROM KXRUTA_CLIENTES WHERE NOMBRE = '" + nombre + "'")
                  .value_or("-"));
    EXPECT_GT(std::stoll(id), 0) << prompt.all();
    EXPECT_EQ(local.scalar("SELECT ES_NUEVO FROM KXRUTA_CLIENTES WHERE NOMBRE = '" + nombre + "'"),
              "N")
        << prompt.all();
}

}  // namespace
}  // namespace velmor::sync
