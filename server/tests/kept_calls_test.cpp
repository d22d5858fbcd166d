// The attachments and statements the server keeps between calls: later calls prepare nothing
// anew, DDL by another program is followed, and a broken attachment or changed settings take a
// fresh attachment.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/connection.h"
#include "server/tests/records_support.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

class KeptCalls : public ::testing::Test {
  protected:
    // A company below version 460: no DDL log.
    void without_ddl_log() {
        server.execute({"DROP TRIGGER KXRUTA_DDL_LOG"});
        server.execute({"DROP TABLE KXRUTA_DDL_LOG"});
    }
    std::int64_t logged() {
        return int_column(server.db(), "SELECT COUNT(*) FROM KXRUTA_DDL_LOG").at(0);
    }
    // The pool's idle attachment as the next call gets it: its connection id and how many
    // statements it prepared so far (the query asking the id is kept, so counted once).
    struct Seen {
        std::int64_t connection = 0;
        std::uint64_t prepared = 0;
    };
    Seen peek() {
        auto lease = server.context().pool.acquire(
            server::read_connection_settings(server.folder()), db::TransactionOptions{});
        db::Statement q = lease.statement("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        q.execute();
        return {q.get_int64(0u).value_or(0), lease.attachment().statements_prepared()};
    }
    std::string call(std::string_view method, std::int32_t id) {
        const Reply r = server.call(method, {std::to_string(id)});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.body;
    }
    std::string customer_key(std::int32_t id) {
        return child(first_item(documents::XmlDocument(call("GetCatClientes", id))),
                     "clave_cliente");
    }
    void key_procedure(std::string_view create, std::string_view prefix) {
        server.execute({std::string(create) +
                        " PROCEDURE GET_CLAVE_CLI (V_CLIENTE_ID INTEGER) "
                        "RETURNS (CLAVE_CLIENTE VARCHAR(20)) AS BEGIN CLAVE_CLIENTE = '" +
                        std::string(prefix) + "' || V_CLIENTE_ID; SUSPEND; END"});
    }

    ServerHarness server{
        {.tag = "kept-calls",
         .demo = erp::DemoSize().set_articles(30).set_customers(10).set_agents(1)}};
    const std::int32_t articulo = static_cast<std::int32_t>(
        int_column(server.db(), "SELECT MIN(ARTICULO_ID) FROM ARTICULOS").at(0));
    const std::int32_t cliente = static_cast<std::int32_t>(
        int_column(server.db(), "SELECT MIN(CLIENTE_ID) FROM CLIENTES").at(0));
};

// Each test on a company that logs its DDL and on one below that version.
enum class Company { DdlLog, Below460 };

class KeptCallsTest : public KeptCalls, public ::testing::WithParamInterface<Company> {
  protected:
    void SetUp() override {
        if (GetParam() == Company::Below460)
            without_ddl_log();
    }
};

INSTANTIATE_TEST_SUITE_P(Companies, KeptCallsTest,
                         ::testing::Values(Company::DdlLog, Company::Below460), [](const auto& p) {
                             return p.param == Company::DdlLog ? "DdlLog" : "Below460";
                         });

TEST_P(KeptCallsTest, LaterCallsPrepareNothingUntilAnotherProgramChangesTheMetadata) {
    const std::string article = call("GetCatArticulos", articulo);
    const std::string customer = call("GetCatClientes", cliente);
    const Seen first = peek();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(call("GetCatArticulos", articulo), article);
        EXPECT_EQ(call("GetCatClientes", cliente), customer);
    }
    const Seen later = peek();
    EXPECT_EQ(later.connection, first.connection);
    EXPECT_EQ(later.prepared, first.prepared);

    // Dropped and created again: the kept attachment's engine cache would still name the old
    // procedure, so the call runs on a fresh attachment.
    server.execute({"DROP PROCEDURE GET_CLAVE_CLI"});
    key_procedure("CREATE", "NUEVA-");
    EXPECT_EQ(customer_key(cliente), "NUEVA-" + std::to_string(cliente));
    EXPECT_NE(peek().connection, first.connection);
    key_procedure("ALTER", "OTRA-");
    EXPECT_EQ(customer_key(cliente), "OTRA-" + std::to_string(cliente));
    // A column added to a table a kept statement reads.
    server.execute({"ALTER TABLE CLIENTES ADD KEPT_PRUEBA INTEGER"});
    EXPECT_EQ(customer_key(cliente), "OTRA-" + std::to_string(cliente));
}

TEST_P(KeptCallsTest, BrokenAttachmentAndChangedSettingsTakeAFreshOne) {
    const std::string article = call("GetCatArticulos", articulo);
    const Seen first = peek();
    {
        db::Transaction t(server.db());
        db::Statement end(t, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?");
        end.set(0u, first.connection).execute();
        t.commit();
    }
    EXPECT_EQ(call("GetCatArticulos", articulo), article);
    const Seen reopened = peek();
    EXPECT_NE(reopened.connection, first.connection);

    // Edits of one size within the same second are seen by the next call.
    std::int64_t last = reopened.connection;
    for (const char* registros : {"700", "701", "702"}) {
        ConexionIni ini = server.default_ini();
        ini.registros = registros;
        server.write_ini(ini);
        EXPECT_EQ(call("GetCatArticulos", articulo), article);
        const Seen now = peek();
        EXPECT_NE(now.connection, last) << registros;
        last = now.connection;
    }
    EXPECT_EQ(server.context().pool.idle_count(), 1u);
}

using DdlLogTest = KeptCalls;

// DDL another attachment runs is seen by the next call once committed, never before, also when
// its transaction began before the server's attachment; a sequence, which the catalogue's stamp
// does not read, shows that the log is what tells it.
TEST_F(DdlLogTest, CommittedDdlIsSeenByTheNextCallUncommittedIsNot) {
    call("GetCatArticulos", articulo);
    const Seen first = peek();
    {
        db::Transaction ddl(server.db());
        ddl.execute("CREATE SEQUENCE KEPT_PRUEBA_1");
        EXPECT_EQ(peek().connection, first.connection);
        ddl.commit();
    }
    const Seen second = peek();
    EXPECT_NE(second.connection, first.connection);
    EXPECT_EQ(peek().connection, second.connection);

    db::Transaction early(server.db());
    early.execute("CREATE TABLE KEPT_PRUEBA (A INTEGER)");
    server.context().pool.clear();
    const Seen fresh = peek();
    EXPECT_EQ(peek().connection, fresh.connection);
    early.commit();
    EXPECT_NE(peek().connection, fresh.connection);
}

// The trigger made inactive is itself a change; from then on the catalogue tells the changes
// that the log no longer records, until the trigger is active again.
TEST_F(DdlLogTest, TheTriggerMadeInactiveFallsBackToTheCatalogue) {
    const std::string key = customer_key(cliente);
    const Seen first = peek();
    server.execute({"ALTER TRIGGER KXRUTA_DDL_LOG INACTIVE"});
    const Seen inactive = peek();
    EXPECT_NE(inactive.connection, first.connection);

    const std::int64_t rows = logged();
    key_procedure("ALTER", "SIN-");
    EXPECT_EQ(logged(), rows);
    EXPECT_EQ(customer_key(cliente), "SIN-" + std::to_string(cliente));
    EXPECT_NE(customer_key(cliente), key);

    server.execute({"ALTER TRIGGER KXRUTA_DDL_LOG ACTIVE"});
    const Seen active = peek();
    EXPECT_NE(active.connection, inactive.connection);
    key_procedure("ALTER", "CON-");
    EXPECT_GT(logged(), rows);
    EXPECT_EQ(customer_key(cliente), "CON-" + std::to_string(cliente));
}

// The log dropped while its trigger was inactive: DDL is still allowed, unlogged, and the
// catalogue tells it.
TEST_F(DdlLogTest, TheLogDroppedUnderItsTriggerRefusesNoDdl) {
    server.execute({"ALTER TRIGGER KXRUTA_DDL_LOG INACTIVE"});
    server.execute({"DROP TABLE KXRUTA_DDL_LOG"});
    server.execute({"ALTER TRIGGER KXRUTA_DDL_LOG ACTIVE"});
    const std::string key = customer_key(cliente);
    key_procedure("ALTER", "SIN-");
    EXPECT_EQ(customer_key(cliente), "SIN-" + std::to_string(cliente));
    EXPECT_NE(key, "SIN-" + std::to_string(cliente));
}

// An idle attachment's kept statements hold up a DROP of their table until the pool closes it.
TEST(AttachmentPoolTest, IdleAttachmentsCloseAfterTheIdleLimit) {
    ServerHarness harness({.tag = "kept-idle"});
    harness.execute({"CREATE TABLE KEPT_PRUEBA (ID INTEGER)"});
    server::AttachmentPool pool(4, std::chrono::milliseconds(300));
    const auto settings = server::read_connection_settings(harness.folder());
    {
        auto lease = pool.acquire(settings, db::TransactionOptions{});
        lease.statement("SELECT COUNT(*) FROM KEPT_PRUEBA").execute();
    }
    EXPECT_EQ(pool.idle_count(), 1u);
    const auto drop = [&harness](bool wait) {
        db::Transaction t(harness.db(), db::TransactionOptions().set_wait(wait));
        t.execute("DROP TABLE KEPT_PRUEBA");
        t.commit();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(drop(false), db::Error);  // object in use
    while (pool.idle_count() > 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(pool.idle_count(), 0u);
    EXPECT_NO_THROW(drop(false));
}

}  // namespace
