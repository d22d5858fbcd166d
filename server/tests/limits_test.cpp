// The server's bounds on a bad day: an agent row held by another attachment, a database server
// that stops answering, more calls than workers.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/base64.h"
#include "server/call_pool.h"
#include "server/methods_uploads_common.h"
#include "sql/demo_data.h"
#include "testing/company_database.h"
#include "testing/environment.h"
#include "testing/server.h"
#include "testing/temp_dir.h"

namespace velmor::server::testing {
namespace {

using namespace velmor::testkit;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kSecondSerial = "DEMO-0002";
constexpr std::string_view kSecondAgent = "A2";

ServerOptions limited(int lock_timeout, std::chrono::milliseconds deadline, std::size_t workers,
                      std::size_t queue) {
    ServerOptions o;
    o.tag = "limits";
    o.demo = erp::DemoSize{}.set_articles(10).set_customers(4).set_agents(2);
    o.limits.lock_timeout = lock_timeout;
    o.limits.connect_timeout = 2;
    o.limits.deadline = deadline;
    o.limits.workers = workers;
    o.limits.queue = queue;
    return o;
}

std::string empty_visits() {
    return text::base64_encode("<Visitas></Visitas>");
}

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// An office user holds an update on agent A1's row: A1's upload answers its own error form
// after the lock time-out, while the other agent and the page are answered throughout.
TEST(LimitsTest, HeldAgentRowStopsOnlyThatAgentsUpload) {
    ServerHarness server(limited(2, std::chrono::seconds(20), 4, 16));
    db::Attachment office = db::Attachment::attach(server.database().string());
    db::Transaction holder(office);
    holder.execute("UPDATE KXRUTA_AGENTES SET NOMBRE = NOMBRE WHERE CLAVE = 'A1'");

    const auto start = Clock::now();
    auto held = std::async(std::launch::async, [&] {
        return server.call("Visitas", {empty_visits(), std::string(erp::kDemoAgentKey)});
    });
    int answered = 0;
    while (held.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        const auto t = Clock::now();
        const Reply page = server.request("GET", "/");
        EXPECT_EQ(page.status, 200);
        const Reply handshake = server.call("GetClaveAgente", {std::string(kSecondSerial)});
        EXPECT_EQ(handshake.status, 200);
        EXPECT_NE(handshake.body.find(std::string(kSecondAgent)), std::string::npos)
            << handshake.body;
        const Reply other = server.call("Visitas", {empty_visits(), std::string(kSecondAgent)});
        EXPECT_EQ(other.body, "1");
        EXPECT_LT(since(t), std::chrono::milliseconds(1500));
        ++answered;
    }
    const Reply reply = held.get();
    const auto waited = since(start);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, uploads::agent_busy_message(erp::kDemoAgentKey));
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_LT(waited, std::chrono::milliseconds(3500)) << "one lock wait, not two";
    EXPECT_GT(answered, 1);

    holder.rollback();
    EXPECT_EQ(server.call("Visitas", {empty_visits(), std::string(erp::kDemoAgentKey)}).body, "1");
}

// One turn to wait per agent key, as the database compares keys: without trailing blanks.
TEST(AgentWaitsTest, OneTurnPerAgentUntilItIsGivenBack) {
    uploads::AgentWaits waits;
    {
        auto first = waits.enter("A1");
        ASSERT_TRUE(first);
        EXPECT_FALSE(waits.enter("A1"));
        EXPECT_FALSE(waits.enter("A1  "));
        EXPECT_TRUE(waits.enter("A2"));
        EXPECT_TRUE(waits.enter("a1"));
        const auto moved = std::move(first);
        EXPECT_FALSE(waits.enter("A1"));
    }
    EXPECT_TRUE(waits.enter("A1 "));
    EXPECT_TRUE(waits.enter("A1"));
}

// The held agent sends many uploads at once: one of them waits on the row and is answered
// busy after the lock time-out, the others are answered busy at once, and the workers stay free
// for the other agent.
TEST(LimitsTest, ManyUploadsOfAHeldAgentKeepOneWorker) {
    ServerHarness server(limited(3, std::chrono::seconds(20), 8, 256));
    db::Attachment office = db::Attachment::attach(server.database().string());
    db::Transaction holder(office);
    holder.execute("UPDATE KXRUTA_AGENTES SET NOMBRE = NOMBRE WHERE CLAVE = 'A1'");

    struct Sent {
        Reply reply;
        std::chrono::milliseconds took{};
    };
    std::vector<Sent> sent(16);
    std::vector<std::thread> senders;
    for (Sent& s : sent) {
        senders.emplace_back([&server, &s] {
            const auto t = Clock::now();
            s.reply = server.call("Visitas", {empty_visits(), std::string(erp::kDemoAgentKey)});
            s.took = since(t);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until) {
        const auto t = Clock::now();
        const Reply handshake = server.call("GetClaveAgente", {std::string(kSecondSerial)});
        EXPECT_EQ(handshake.status, 200);
        EXPECT_NE(handshake.body.find(std::string(kSecondAgent)), std::string::npos)
            << handshake.body;
        EXPECT_LT(since(t), std::chrono::milliseconds(1000));
    }
    for (std::thread& t : senders) {
        t.join();
    }
    int waited = 0;
    for (const Sent& s : sent) {
        EXPECT_EQ(s.reply.status, 200);
        EXPECT_EQ(s.reply.body, uploads::agent_busy_message(erp::kDemoAgentKey));
        if (s.took >= std::chrono::milliseconds(1500)) {
            ++waited;
            EXPECT_LT(s.took, std::chrono::milliseconds(5000)) << "one lock wait";
        } else {
            EXPECT_LT(s.took, std::chrono::milliseconds(1000));
        }
    }
    EXPECT_EQ(waited, 1);

    holder.rollback();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(server.call("Visitas", {empty_visits(), std::string(erp::kDemoAgentKey)}).body,
                  "1");
    }
}

// One worker, one place in the queue: a third call is refused at once with the busy text, and
// a queued call whose deadline passes before a worker is free is refused too.
TEST(LimitsTest, CallsBeyondWorkersAndQueueAreRefused) {
    ServerHarness server(limited(5, std::chrono::milliseconds(2000), 1, 1));
    db::Attachment office = db::Attachment::attach(server.database().string());
    db::Transaction holder(office);
    holder.execute("UPDATE KXRUTA_AGENTES SET NOMBRE = NOMBRE WHERE CLAVE = 'A1'");

    auto running = std::async(std::launch::async, [&] {
        return server.call("Visitas", {empty_visits(), std::string(erp::kDemoAgentKey)});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto queued = std::async(std::launch::async, [&] {
        return server.call("GetClaveAgente", {std::string(kSecondSerial)});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t = Clock::now();
    const Reply refused = server.call("GetClaveAgente", {std::string(kSecondSerial)});
    EXPECT_LT(since(t), std::chrono::milliseconds(500));
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.bytes, kBusyText);

    const Reply late = queued.get();
    EXPECT_EQ(late.status, 500);
    EXPECT_EQ(late.bytes, kBusyText);
    // The running upload passed its deadline before the lock time-out: its own form, and
    // nothing committed.
    const Reply first = running.get();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, deadline_message(server.context().limits));
    holder.rollback();
    const Reply after = server.call("GetClaveAgente", {std::string(kSecondSerial)});
    EXPECT_EQ(after.status, 200) << after.body;
}

// A Firebird server of the test's own, stopped with SIGSTOP while the server holds attachments
// to it: calls are answered within the deadline, pooled attachments and new ones alike.
TEST(LimitsTest, StoppedDatabaseServerIsAnsweredWithinTheDeadline) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "the Firebird server runs as its own user only when started by root";
    }
    TempDir dir({.tag = "fbstop"});
    const std::string fbdir = (dir.path() / "fb").string();
    const std::string script = (source_dir() / "scripts" / "fbserver").string();
    const std::string exports = (dir.path() / "exports.sh").string();
    ASSERT_EQ(std::system((script + " start " + fbdir + " > " + exports + " 2>/dev/null").c_str()),
              0);
    struct Stop {
        std::string command;
        ~Stop() { std::system(command.c_str()); }
    } stop{script + " stop " + fbdir + " 2>/dev/null"};
    std::ifstream port_file(fbdir + "/server.port"), pid_file(fbdir + "/server.pid"),
        password_file(fbdir + "/password");
    std::string port, password;
    pid_t pid = 0;
    port_file >> port;
    pid_file >> pid;
    password_file >> password;
    ASSERT_GT(pid, 0);
    const std::string host = "127.0.0.1/" + port;
    const std::string file = fbdir + "/data/EMPRESA.FDB";
    create_company(host + ":" + file,
                   erp::DemoSize{}.set_articles(10).set_customers(4).set_agents(2),
                   db::AttachOptions().set_user("SYSDBA").set_password(password));

    ServerOptions options = limited(2, std::chrono::milliseconds(3000), 4, 16);
    options.demo.reset();
    ServerHarness server(options);
    ConexionIni ini{
        .lr = "R", .servidor = host, .datos = fbdir + "/data/", .empresa = "EMPRESA.FDB"};
    ini.password = password;
    server.write_ini(ini);
    // Attachments pooled while the database server still answers.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(server.call("GetClaveAgente", {std::string(kSecondSerial)}).status, 200);
    }

    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    for (int i = 0; i < 6; ++i) {
        const auto t = Clock::now();
        const Reply r = server.call(i % 2 ? "GetClaveAgente" : "Visitas",
                                    i % 2 ? std::vector<std::string>{std::string(kSecondSerial)}
                                          : std::vector<std::string>{empty_visits(), "A1"});
        EXPECT_NE(r.status, 0);
        EXPECT_LT(since(t), std::chrono::milliseconds(4500)) << r.body;
        EXPECT_FALSE(r.body.empty());
    }
    EXPECT_EQ(server.request("GET", "/").status, 200);
    ::kill(pid, SIGCONT);
}

}  // namespace
}  // namespace velmor::server::testing
