// Rounds of the print queue run directly on a company database: what is printed, deleted, kept
// and logged; the failures of printing, of the delete and of the connection.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/report/print_job.h"
#include "testing/environment.h"
#include "tools/printqueue/tests/queue_fixture.h"

namespace {

using namespace velmor;
using namespace velmor::printqueue;
using namespace velmor::printqueue::testing;

const std::regex kMomentLine(R"(Iniciando proceso\.\.\. \d\d/\d\d/\d{4} \d\d:\d\d:\d\d)");

class Rounds : public QueueFixture {};

TEST_F(Rounds, EmptyQueueLogsOnlyTheRound) {
    erp_.execute({"DELETE FROM KXRUTA_PEDIDOS_PROCESAR"});
    PrintQueue queue(recorded_.view(), options());
    queue.ConectaServidor();
    ASSERT_TRUE(queue.connected()) << recorded_.status.back();
    EXPECT_EQ(recorded_.status.back(), "Conectado: " + queue.database_name());
    queue.ProcesaPedidos();
    queue.ProcesaPedidos();
    ASSERT_EQ(recorded_.log.size(), 2u);
    for (const std::string& line : recorded_.log)
        EXPECT_TRUE(std::regex_match(line, kMomentLine)) << line;
    EXPECT_TRUE(messages_.texts().empty());
}

// The first order fails to print: the second is still printed and deleted, the first is printed
// in the next round; the row without an order is never listed. With the CUPS queue the orders
// are printed for real and read back.
TEST_F(Rounds, SecondOrderPrintsWhenTheFirstFails) {
    const auto cups = rt::cups_queue();
    if (cups)
        report::store_printer(report::kOfficePrinterKey, cups->printer);
    PrintQueue queue(recorded_.view(), options());
    std::vector<std::int32_t> asked;
    queue.set_printer([&](std::string_view name, char action, std::int32_t id) {
        EXPECT_EQ(name, name_);
        EXPECT_EQ(action, 'I');
        asked.push_back(id);
        if (asked.size() == 1)
            return false;
        return cups ? queue.print_order(name, action, id) : true;
    });
    queue.ConectaServidor();
    queue.ProcesaPedidos();
    ASSERT_EQ(asked.size(), 2u);
    const std::int32_t failed = asked[0];
    const std::int32_t printed = asked[1];
    EXPECT_EQ((std::set<std::int32_t>{failed, printed}), (std::set<std::int32_t>{kFirst, kSecond}));
    const auto folio = [](std::int32_t id) {
        return std::string(id == kFirst ? "A00000031" : "A00000032");
    };
    ASSERT_EQ(recorded_.log.size(), 5u);
    EXPECT_TRUE(std::regex_match(recorded_.log[0], kMomentLine)) << recorded_.log[0];
    EXPECT_EQ(std::vector<std::string>(recorded_.log.begin() + 1, recorded_.log.end()),
              (std::vector<std::string>{
                  "Imprimiento... " + folio(failed), "Imprimiento... " + folio(failed),
                  "Imprimiento... " + folio(printed), "Documento procesado." + folio(printed)}));
    EXPECT_EQ(queued(), (std::vector<std::int32_t>{failed, kOrphan}));

    recorded_.log.clear();
    queue.ProcesaPedidos();
    EXPECT_EQ(asked, (std::vector<std::int32_t>{failed, printed, failed}));
    EXPECT_EQ(recorded_.log.back(), "Documento procesado." + folio(failed));
    EXPECT_EQ(queued(), (std::vector<std::int32_t>{kOrphan}));
    queue.ProcesaPedidos();
    EXPECT_EQ(asked.size(), 3u);  // the orphan row is never listed
    EXPECT_EQ(queued(), (std::vector<std::int32_t>{kOrphan}));
    EXPECT_TRUE(messages_.texts().empty()) << messages_.last();

    if (!cups)
        GTEST_SKIP() << "no CUPS daemon (CUPS_SERVER, VELMOR_CUPS_PRINTER; scripts/cupsserver)";
    // Each job is titled with the template and the order's id; its PDF shows that order only.
    for (const std::int32_t id : {printed, failed}) {
        const std::string job = name_ + "_" + std::to_string(id);
        const auto pdf = rt::wait_for_printed(*cups, job);
        ASSERT_TRUE(pdf) << "nothing printed for " << job << " in " << cups->out;
        const std::string text = rt::pdf_text(*pdf);
        const std::string other = folio(id == kFirst ? kSecond : kFirst);
        EXPECT_NE(text.find("PEDIDO " + folio(id)), std::string::npos) << text;
        EXPECT_EQ(text.find(other), std::string::npos) << text;
        EXPECT_NE(text.find(id == kFirst ? "ART-UNO" : "ART-DOS"), std::string::npos) << text;
        fs::remove(*pdf);
    }
}

// Each way the real printing step fails keeps the order queued and logs why; only a printer that
// is not installed passes without a box.
TEST_F(Rounds, PrintingFailuresKeepTheOrderAndLogTheReason) {
    erp_.execute({"DELETE FROM KXRUTA_PEDIDOS_PROCESAR WHERE DOCTO_VE_ID <> 900001"});
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string logged;
        bool box;
    };
    const std::vector<Case> cases = {
        {"no printer value", [] {}, std::string(report::kConfigurePrinterText), true},
        {"printer not installed",
         [] { report::store_printer(report::kOfficePrinterKey, "ImpresoraRetirada"); },
         "La impresora no está instalada: ImpresoraRetirada", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        recorded_.log.clear();
        recorded_.notices.clear();
        PrintQueue queue(recorded_.view(), options());
        queue.ConectaServidor();
        queue.ProcesaPedidos();
        ASSERT_EQ(recorded_.log.size(), 4u);
        EXPECT_EQ(recorded_.log[1], "Imprimiento... A00000031");
        EXPECT_EQ(recorded_.log[2], c.logged);
        EXPECT_EQ(recorded_.log[3], "Imprimiento... A00000031");
        ASSERT_EQ(recorded_.notices.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(recorded_.notices[0].kind, ui::MessageKind::Information);
            EXPECT_EQ(recorded_.notices[0].text, c.logged);
        }
        EXPECT_TRUE(messages_.texts().empty());  // the window shows the box, not the queue
        EXPECT_EQ(queued(), std::vector<std::int32_t>{kFirst});
    }
    const auto cups = rt::cups_queue();
    if (!cups)
        GTEST_SKIP() << "no CUPS daemon for the missing template's case";
    report::store_printer(report::kOfficePrinterKey, cups->printer);
    fs::remove(reports_ / (name_ + ".vrep"));
    recorded_.log.clear();
    PrintQueue queue(recorded_.view(), options());
    queue.ConectaServidor();
    queue.ProcesaPedidos();
    ASSERT_FALSE(recorded_.notices.empty());
    EXPECT_EQ(recorded_.notices.back().text, "No existe la forma de impresión: " + name_);
    EXPECT_TRUE(messages_.texts().empty());
    EXPECT_EQ(queued(), std::vector<std::int32_t>{kFirst});
}

// A delete that fails after printing ends the round with the database's error; the connection
// stays, the queue timer runs again and the next round prints the order again.
TEST_F(Rounds, FailedDeleteEndsTheRoundAndTheOrderIsPrintedAgain) {
    erp_.execute({"CREATE EXCEPTION E_COLA_BLOQUEADA 'cola bloqueada'",
                  "CREATE TRIGGER T_COLA_BLOQUEADA FOR KXRUTA_PEDIDOS_PROCESAR BEFORE DELETE AS "
                  "BEGIN IF (OLD.DOCTO_VE_ID = 900001) THEN EXCEPTION E_COLA_BLOQUEADA; END"});
    PrintQueue queue(recorded_.view(), options());
    std::vector<std::int32_t> asked;
    queue.set_printer([&](std::string_view, char, std::int32_t id) {
        asked.push_back(id);
        return true;
    });
    queue.ConectaServidor();
    queue.queue_tick();
    EXPECT_TRUE(queue.connected());
    EXPECT_TRUE(recorded_.queue_timer);
    EXPECT_FALSE(recorded_.reconnect_timer);
    EXPECT_EQ(recorded_.status.back(), "Conectado: " + queue.database_name());
    ASSERT_FALSE(recorded_.log.empty());
    EXPECT_TRUE(starts_with(recorded_.log.back(), "Error: ")) << recorded_.log.back();
    EXPECT_NE(recorded_.log.back().find("cola bloqueada"), std::string::npos);
    // The order whose delete failed is still queued; a later one may have gone before it.
    const auto left = queued();
    EXPECT_NE(std::find(left.begin(), left.end(), kFirst), left.end());

    erp_.execute({"DROP TRIGGER T_COLA_BLOQUEADA"});
    queue.queue_tick();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), kFirst), 2);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), kSecond), 1);
    EXPECT_EQ(queued(), std::vector<std::int32_t>{kOrphan});
}

// The connection cut under the queue: the next round reports the loss and connects again; while
// the database cannot be reached the reconnection timer runs and the status says why.
TEST_F(Rounds, LostConnectionIsReportedAndConnectedAgain) {
    PrintQueue queue(recorded_.view(), options());
    queue.set_printer([](std::string_view, char, std::int32_t) { return false; });
    queue.ConectaServidor();
    ASSERT_TRUE(queue.connected());
    erp_.execute(
        {"DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
         "AND MON$SYSTEM_FLAG = 0"});
    // The database is out of reach meanwhile.
    const std::string datos = values_.datos;
    values_.datos = (dir_ / "no-existe").string();
    recorded_.status.clear();
    queue.queue_tick();
    EXPECT_FALSE(queue.connected());
    EXPECT_TRUE(recorded_.reconnect_timer);
    EXPECT_TRUE(recorded_.queue_timer);
    EXPECT_NE(std::find(recorded_.status.begin(), recorded_.status.end(), std::string(kLostText)),
              recorded_.status.end());
    EXPECT_EQ(recorded_.status.back(), kLostText);

    // The reconnection timer's turn while the folder is wrong, then once it is right again.
    queue.RevisaConexion();
    EXPECT_EQ(recorded_.status.back(), "La carpeta de datos Dantrexa no es válida.");
    EXPECT_TRUE(recorded_.reconnect_timer);
    values_.datos = datos;
    queue.RevisaConexion();
    ASSERT_TRUE(queue.connected());
    EXPECT_FALSE(recorded_.reconnect_timer);
    EXPECT_EQ(recorded_.status.back(), "Conectado: " + queue.database_name());
    recorded_.log.clear();
    queue.queue_tick();
    EXPECT_TRUE(std::regex_match(recorded_.log.front(), kMomentLine));
}

// Missing key-store values: the status says it is connecting and the reconnection timer runs.
TEST_F(Rounds, MissingSettingsStartTheReconnectionTimer) {
    QueueOptions o = options();
    o.connection_values = read_connection_values;  // an empty key store
    PrintQueue queue(recorded_.view(), o);
    queue.RevisaConexion();
    EXPECT_FALSE(queue.connected());
    EXPECT_TRUE(recorded_.reconnect_timer);
    EXPECT_EQ(recorded_.status.back(), kLostText);
    queue.queue_tick();  // nothing while not connected
    EXPECT_TRUE(recorded_.log.empty());
}

// "Detener timer" and "Iniciar timer" switch the rounds and log the server's moment; neither
// touches the connection.
TEST_F(Rounds, TimerMenuSwitchesTheRoundsOnly) {
    PrintQueue queue(recorded_.view(), options());
    queue.stop_queue_timer();
    EXPECT_FALSE(recorded_.queue_timer);
    EXPECT_TRUE(recorded_.log.empty());  // not connected: nothing logged
    queue.ConectaServidor();
    db::Attachment* before = queue.database();
    queue.stop_queue_timer();
    EXPECT_FALSE(recorded_.queue_timer);
    queue.start_queue_timer();
    EXPECT_TRUE(recorded_.queue_timer);
    ASSERT_EQ(recorded_.log.size(), 2u);
    EXPECT_TRUE(starts_with(recorded_.log[0], "Deteniendo timer... ")) << recorded_.log[0];
    EXPECT_TRUE(starts_with(recorded_.log[1], "Iniciando timer... ")) << recorded_.log[1];
    EXPECT_EQ(queue.database(), before);
    EXPECT_TRUE(queue.connected());
}

// Remote mode through the loopback Firebird server: the host prefix, the user and password of
// the key store and the role; a wrong password gives its status text.
TEST(RemoteQueue, ConnectsThroughTheServerWithTheHostPrefix) {
    const auto fb = testkit::firebird_server();
    if (!fb)
        GTEST_SKIP() << "no loopback Firebird server";
    const std::string file = testkit::unique_database_name("printqueue");
    const std::string remote = fb->remote(file);
    const db::AttachOptions sysdba =
        db::AttachOptions().set_user(fb->user).set_password(fb->password);
    testkit::create_company(remote, erp::DemoSize{}.set_articles(2).set_customers(1).set_agents(1),
                            sysdba)
        .detach();
    ConnectionValues values;
    values.lr = "R";
    values.servidor = fb->host;
    values.datos = fb->dir.string();
    values.empresa = file;
    values.usuario = fb->user;
    values.password = fb->password;
    Recorded recorded;
    ui::MessageRecorder messages;
    {
        QueueOptions o;
        o.connection_values = [&] { return values; };
        PrintQueue queue(recorded.view(), o);
        queue.ConectaServidor();
        ASSERT_TRUE(queue.connected()) << recorded.status.back();
        EXPECT_EQ(queue.database_name(), remote);
        queue.ProcesaPedidos();
        EXPECT_TRUE(std::regex_match(recorded.log.back(), kMomentLine));
        queue.close();
        values.password = "no-es-la-clave";
        queue.ConectaServidor();
        EXPECT_FALSE(queue.connected());
        EXPECT_EQ(recorded.status.back(), kBadLoginText);
    }
    db::Attachment::attach(remote, sysdba).drop();
}

}  // namespace
