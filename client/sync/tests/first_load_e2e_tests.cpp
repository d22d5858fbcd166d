// The catalogue roads against the real server over loopback on a generated company: a first
// load in several blocks and an incremental run, the local database then compared with the
// ERP's rows; and first loads cut at random points and resumed, which end equal to an uncut one.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "client/sync/catalogue_roads.h"
#include "client/sync/tests/kept_peer.h"
#include "client/sync/tests/server_suite.h"
#include "platform/text/dates.h"
#include "server/methods_blocks.h"
#include "testing/server.h"

namespace velmor::sync {
namespace {

using namespace testing;

// The wire, cut at the n-th request of a run (0: never).
class CutWire : public Transport {
  public:
    // A cut of 0 never fires because exchange() adds one to sent_ before comparing, so the first
    // request is already number 1.
    explicit CutWire(int cut = 0) : cut_(cut) {}
    int sent() const { return sent_; }

  protected:
    // The cut request is counted but throws before curl_ is reached, so the server never sees it.
    // Only the request whose number equals cut_ fails: with a cut of 3, requests 1 and 2 go out, 3
    // throws, and a fourth on the same wire would go out again.
    HttpReply exchange(const std::string& url, std::string_view body, Delivery delivery) override {
        if (++sent_ == cut_) {
            throw TransportError("Service Unavailable: corte de prueba");
        }
        return curl_.post(url, body, delivery);
    }

  private:
    CurlTransport curl_;
    int cut_;
    int sent_ = 0;
};

// Rows of a query as text lines; a query of the ERP's customers (C) gets the agent's scope.
std::vector<std::string> rows(db::Attachment& database, const std::string& sql,
                              bool scoped = false) {
    // The agent's scope and the rows are read in this one transaction.
    db::Transaction tr(database);
    std::string text = sql;
    server::blocks::AgentScope scope;
    if (scoped) {
        scope = server::blocks::read_agent_scope(tr, "A1");
        // The condition is spliced in just before the last " ORDER BY", so a scoped query must
        // have a WHERE clause to extend and must end with its ORDER BY. Without one, rfind gives
        // npos and insert throws. Searching from the end keeps an ORDER BY inside a subquery from
        // being taken instead.
        const std::size_t order = text.rfind(" ORDER BY");
        text.insert(order, std::string(server::blocks::scope_condition(scope)));
    }
    db::Statement st(tr, text);
    if (scoped) {
        server::blocks::bind_scope(st, scope);
    }
    st.open();
    std::vector<std::string> out;
    while (st.fetch()) {
        std::string line;
        for (unsigned i = 0; i < st.columns().size(); ++i) {
            // Every column ends with a bar and a NULL is spelled out, so a row of 7 and NULL reads
            // "7|<null>|". Both databases go through this same formatting, which is what lets
            // their rows be compared as plain text.
            line += st.get_text(i).value_or("<null>") + "|";
        }
        out.push_back(line);
    }
    return out;
}

class FirstLoad : public ServerSuite<FirstLoad> {
  protected:
    static void SetUpTestSuite() {
        // At 13 rows a block, 90 articles would take seven blocks and 40 customers four. The
        // server is started once for the suite, so a change one test makes to the company can
        // still be there for the next; each test therefore takes its expected rows afresh.
        start({.tag = "first-load",
               .demo = erp::DemoSize{}.set_articles(90).set_customers(40).set_agents(2),
               .registros = "13"});  // several blocks of every large catalogue
    }

    RunResult run(LocalDatabase& local, Transport& wire, Period period = Period::CargaInicial) {
        return run_roads(local, wire, period,
                         {{"NuevoCliente", "S"}, {"SincronizarAlmacenes", "S"}});
    }

    // The local catalogues against the ERP's rows in the agent's scope.
    void expect_equal_to_erp(LocalDatabase& local) {
        // Both sides of each comparison are ordered by the same key, since the lists are compared
        // line by line. EXPECT is used throughout, so one differing catalogue does not hide the
        // others.
        db::Attachment& erp = server_->db();
        const std::string scope = " C.ESTATUS <> 'B'";
        // The local available credit is held against the customer's credit limit, with a missing
        // limit counted as 0. The cast gives the ERP's side two decimals, so that the texts can
        // match.
        EXPECT_EQ(rows(local.db(),
                       "SELECT CLIENTE_ID, NOMBRE, ESTATUS, CREDITO_DISPONIBLE FROM "
                       "KXRUTA_CLIENTES ORDER BY 1"),
                  rows(erp,
                       "SELECT C.CLIENTE_ID, C.NOMBRE, C.ESTATUS, CAST(COALESCE("
                       "C.LIMITE_CREDITO, 0) AS NUMERIC(15,2)) FROM CLIENTES C WHERE" +
                           scope + " ORDER BY 1",
                       true));
        // The key is the only column selected, so the order comes from the customer's id; that
        // pairs each key with its customer. A customer without a key yields the same "<null>" text
        // that rows() writes for a NULL.
        EXPECT_EQ(rows(local.db(), "SELECT CLAVE_CLIENTE FROM KXRUTA_CLIENTES ORDER BY CLIENTE_ID"),
                  rows(erp,
                       "SELECT COALESCE((SELECT FIRST 1 K.CLAVE_CLIENTE FROM "
                       "CLAVES_CLIENTES K WHERE K.CLIENTE_ID = C.CLIENTE_ID), '<null>') FROM "
                       "CLIENTES C WHERE" +
                           scope + " ORDER BY C.CLIENTE_ID",
                       true));
        EXPECT_EQ(rows(local.db(),
                       "SELECT ARTICULO_ID, NOMBRE, ES_JUEGO FROM KXRUTA_ARTICULOS ORDER BY 1"),
                  rows(erp,
                       "SELECT ARTICULO_ID, NOMBRE, ES_JUEGO FROM ARTICULOS WHERE ESTATUS = "
                       "'A' ORDER BY 1"));
        EXPECT_EQ(rows(local.db(), "SELECT ALMACEN_ID, NOMBRE FROM KXRUTA_ALMACENES ORDER BY 1"),
                  rows(erp, "SELECT ALMACEN_ID, NOMBRE FROM ALMACENES ORDER BY 1"));
        EXPECT_EQ(
            rows(local.db(), "SELECT FORMA_COBRO_ID, NOMBRE FROM KXRUTA_FORMAS_COBRO ORDER BY 1"),
            rows(erp, "SELECT FORMA_COBRO_CC_ID, NOMBRE FROM FORMAS_COBRO_CC ORDER BY 1"));
        EXPECT_EQ(rows(local.db(),
                       "SELECT CUENTA_BAN_ID, NOMBRE FROM KXRUTA_CUENTAS_BANCARIAS "
                       "ORDER BY 1"),
                  rows(erp, "SELECT CUENTA_BAN_ID, NOMBRE FROM CUENTAS_BANCARIAS ORDER BY 1"));
        // Main addresses are left out on the ERP's side, so one found locally fails the
        // comparison. The join to CLIENTES supplies the alias C that the scope's condition needs.
        EXPECT_EQ(rows(local.db(),
                       "SELECT DIR_CLI_ID, NOMBRE_CONSIG FROM KXRUTA_DIRS_CLIENTES "
                       "ORDER BY 1"),
                  rows(erp,
                       "SELECT D.DIR_CLI_ID, D.NOMBRE_CONSIG FROM DIRS_CLIENTES D JOIN "
                       "CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID WHERE D.ES_DIR_PPAL <> "
                       "'S' AND" +
                           scope + " ORDER BY 1",
                       true));
        // Components are expected only for active kits that are not stocked themselves; those of a
        // stocked kit must be absent locally.
        EXPECT_EQ(rows(local.db(),
                       "SELECT J.ARTICULO_ID, J.COMPONENTE_ID FROM KXRUTA_JUEGOS_DET "
                       "J ORDER BY 1, 2"),
                  rows(erp,
                       "SELECT J.ARTICULO_ID, J.COMPONENTE_ID FROM JUEGOS_DET J JOIN "
                       "ARTICULOS A ON A.ARTICULO_ID = J.ARTICULO_ID WHERE A.ESTATUS = 'A' "
                       "AND A.ES_JUEGO = 'S' AND A.ES_ALMACENABLE = 'N' ORDER BY 1, 2"));
    }
};

TEST_F(FirstLoad, AFirstLoadAndAnIncrementalRunLeaveTheErpsRows) {
    ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
    LocalDatabase local;
    CutWire wire;
    ASSERT_EQ(run(local, wire).outcome, Outcome::Completed) << prompt.all();
    expect_equal_to_erp(local);
    // Which kinds of policy the generated company holds does not matter here, only that at least
    // one of the three tables received rows.
    EXPECT_GT(local.count("SELECT COUNT(*) FROM KXRUTA_CLI_ARTS") +
                  local.count("SELECT COUNT(*) FROM KXRUTA_CLI_LINEA") +
                  local.count("SELECT COUNT(*) FROM KXRUTA_CLI_GRUPO"),
              0);
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_SINCRONIZACIONES_MES"), 1);

    // Changes at the office, then an incremental run of one day.
    server_->execute(
        {"UPDATE CLIENTES SET NOMBRE = NOMBRE || ' (nuevo)' WHERE CLIENTE_ID = (SELECT "
         "MIN(CLIENTE_ID) FROM CLIENTES)",
         "UPDATE ARTICULOS SET NOMBRE = 'Renombrado' WHERE ARTICULO_ID = (SELECT "
         "MAX(ARTICULO_ID) FROM ARTICULOS WHERE ESTATUS = 'A')"});
    CutWire again;
    prompt.messages.clear();
    ASSERT_EQ(run(local, again, Period::UnDia).outcome, Outcome::Completed) << prompt.all();
    expect_equal_to_erp(local);
    // The comparison above would also pass if the update had touched no article, so this shows
    // that the rename happened and arrived.
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_ARTICULOS WHERE NOMBRE = 'Renombrado'"), 1);
}

TEST_F(FirstLoad, ALoadCutAtRandomPointsAndResumedEqualsAnUncutLoad) {
    ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
    LocalDatabase uncut;
    CutWire whole;
    ASSERT_EQ(run(uncut, whole).outcome, Outcome::Completed) << prompt.all();
    const std::string expected = catalogue_dump(uncut.db());
    // The length of the uncut load bounds the random cuts below.
    const int requests = whole.sent();

    // The seed is fixed so that the cuts repeat from one execution to the next, and the generator
    // lives outside the loop so that the trials go on drawing from one sequence.
    std::mt19937 random(20261219);
    for (int trial = 0; trial < 3; ++trial) {
        // One database serves all the runs of a trial: what a cut run left behind is what the next
        // one resumes from.
        LocalDatabase local;
        int runs = 0;
        for (;;) {
            ++runs;
            std::uniform_int_distribution<int> at(1, requests);
            // The first three runs get a cut and later ones none, so the fourth can finish. A
            // resumed run may need fewer requests than its cut number; it then completes early and
            // the trial ends there.
            CutWire wire(runs <= 3 ? at(random) : 0);
            if (run(local, wire).outcome == Outcome::Completed) {
                break;
            }
            // A trial gives up when its tenth run has not completed, rather than looping for ever.
            ASSERT_LT(runs, 10) << prompt.all();
        }
        const std::string got = catalogue_dump(local.db());
        // Comparing to a boolean keeps a failure from printing two whole dumps.
        EXPECT_EQ(got == expected, true) << "trial " << trial;
    }
}

// The facets that page over the articles having rows of them reach past a block's last article;
// a load in blocks of 13 leaves every column as a load in one block does.
TEST_F(FirstLoad, ALoadInSmallBlocksEqualsALoadInOne) {
    ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
    LocalDatabase small;
    CutWire blocks;
    ASSERT_EQ(run(small, blocks).outcome, Outcome::Completed) << prompt.all();

    testkit::ConexionIni whole = server_->default_ini();
    whole.registros = "1000";
    server_->write_ini(whole);
    LocalDatabase one;
    CutWire single;
    const RunResult result = run(one, single);
    // The settings are put back before the assertion, which would leave the test on failure and
    // keep the block size of 1000 for the tests that follow.
    server_->write_ini(server_->default_ini());
    ASSERT_EQ(result.outcome, Outcome::Completed) << prompt.all();
    // Fewer requests prove that the larger block size took effect; otherwise the dumps would come
    // from two identical loads.
    EXPECT_LT(single.sent(), blocks.sent());
    EXPECT_EQ(catalogue_dump(small.db()) == catalogue_dump(one.db()), true);
}

// Through a relay that counts connections: the requests of a load share one; over one that is
// closed now and then, after a reply or on reading a request, the load ends the same.
TEST_F(FirstLoad, TheRequestsOfALoadShareOneConnection) {
    ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
    // These must stay the same as the keys in run(), whose load supplies the expected dump.
    const std::map<std::string, std::string> keys = {{"NuevoCliente", "S"},
                                                     {"SincronizarAlmacenes", "S"}};
    LocalDatabase direct;
    CutWire whole;
    ASSERT_EQ(run(direct, whole).outcome, Outcome::Completed) << prompt.all();
    const std::string expected = catalogue_dump(direct.db());

    using Act = KeptPeer::Act;
    KeptPeer steady([](int, int, const std::string&) { return Act::Keep; }, server_->port());
    LocalDatabase local;
    CurlTransport wire;
    ASSERT_EQ(run_catalogue_roads(local, wire, steady.port(), Period::CargaInicial, keys, prompt,
                                  progress, hooks)
                  .outcome,
              Outcome::Completed)
        << prompt.all();
    EXPECT_EQ(catalogue_dump(local.db()) == expected, true);
    // The relay saw as many requests as the direct load sent, so none was repeated or added on the
    // way.
    EXPECT_EQ(static_cast<int>(steady.seen().size()), whole.sent());
    EXPECT_EQ(steady.connections(), 1);

    // Numbers 3, 10 and 17 are answered and then closed; 5, 16 and 27 are dropped unanswered if
    // the connection was already in use. Where both rules match, as at 38, the first wins and the
    // reply is sent.
    KeptPeer unsteady(
        [](int n, int k, const std::string&) {
            // A kept connection may be closed on reading a request; a new one is not.
            return n % 7 == 3             ? Act::AnswerThenClose
                   : k > 0 && n % 11 == 5 ? Act::CloseUnanswered
                                          : Act::Keep;
        },
        server_->port());
    LocalDatabase again;
    CurlTransport other;
    ASSERT_EQ(run_catalogue_roads(again, other, unsteady.port(), Period::CargaInicial, keys, prompt,
                                  progress, hooks)
                  .outcome,
              Outcome::Completed)
        << prompt.all();
    EXPECT_EQ(catalogue_dump(again.db()) == expected, true);
    // The bound is deliberately loose: for 66 requests it is 6, while the first rule alone matches
    // ten numbers from 3 to 66.
    EXPECT_GT(unsteady.connections(), whole.sent() / 11);
}

// A harness of its own: the office's policies are changed.
class FirstLoadPolicies : public FirstLoad {};

TEST_F(FirstLoadPolicies, AKindTheOfficeNoLongerHasIsEmptiedAndTheOthersStay) {
    ::setenv("VELMOR_REGISTRY", (server_->folder() / "registry.ini").c_str(), 1);
    LocalDatabase local;
    CutWire wire;
    ASSERT_EQ(run(local, wire).outcome, Outcome::Completed) << prompt.all();
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"L", "KXRUTA_CLI_LINEA"}, {"G", "KXRUTA_CLI_GRUPO"}, {"A", "KXRUTA_CLI_ARTS"}};
    std::map<std::string, std::vector<std::string>> before;
    std::string removed;
    // The snapshot is taken before the office changes anything, and the first kind that has rows
    // is chosen, since emptying a table that was already empty would prove nothing.
    for (const auto& [tipo, table] : kinds) {
        before[tipo] = rows(local.db(), "SELECT * FROM " + table + " ORDER BY 1, 2");
        if (removed.empty() && !before[tipo].empty()) {
            removed = tipo;
        }
    }
    ASSERT_FALSE(removed.empty());

    // The office removes every policy of one kind; the next first load empties that kind.
    server_->execute({"DELETE FROM POLITICAS_DSCTO_CLI WHERE TIPO = '" + removed + "'"});
    // The second first load goes into the same, already filled database, so the old rows of the
    // removed kind are there to be cleared.
    CutWire again;
    prompt.messages.clear();
    ASSERT_EQ(run(local, again).outcome, Outcome::Completed) << prompt.all();
    for (const auto& [tipo, table] : kinds) {
        SCOPED_TRACE(tipo);
        // If "L" was removed, KXRUTA_CLI_LINEA must be empty while the other two tables equal
        // their snapshots row for row.
        EXPECT_EQ(rows(local.db(), "SELECT * FROM " + table + " ORDER BY 1, 2"),
                  tipo == removed ? std::vector<std::string>{} : before[tipo]);
    }
}

}  // namespace
}  // namespace velmor::sync
