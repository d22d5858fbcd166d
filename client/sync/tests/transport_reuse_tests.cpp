// The kept connection of a run: requests share it, a connection the server closed is opened
// again, and a request that must not repeat is never sent twice.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "client/sync/driver.h"
#include "client/sync/tests/kept_peer.h"
#include "client/sync/tests/sync_support.h"
#include "client/sync/transport.h"
#include "platform/text/dates.h"

namespace velmor::sync {
namespace {

using testing::KeptPeer;
using Act = KeptPeer::Act;

std::string outcome(Transport& wire, const std::string& url, Delivery delivery) {
    try {
        const HttpReply reply = wire.post(url, "{}", delivery);
        return std::to_string(reply.status) + " " + reply.body;
    } catch (const TransportError& e) {
        return e.what();
    }
}

TEST(KeptConnection, TheRequestsOfARunShareOneConnection) {
    KeptPeer peer([](int, int, const std::string&) { return Act::Keep; });
    CurlTransport wire;
    for (int i = 0; i < 20; ++i) {
        const std::string path = "/quorv/velmor/Metodo/Leer" + std::to_string(i);
        EXPECT_EQ(outcome(wire, peer.url(path), Delivery::MayRepeat), "200 <R>" + path + "</R>");
    }
    EXPECT_EQ(peer.connections(), 1);
}

// The server closes the kept connection now and then, after a reply or on reading the next
// request: every read is answered, on a new connection when it has to, however often it
// happens in the life of the wire.
TEST(KeptConnection, AConnectionTheServerClosedIsOpenedAgain) {
    KeptPeer peer([](int n, int k, const std::string&) {
        // A request closed unanswered comes again as the next one; a new connection is not
        // closed so.
        return n % 4 == 1            ? Act::AnswerThenClose
               : k > 0 && n % 4 == 3 ? Act::CloseUnanswered
                                     : Act::Keep;
    });
    CurlTransport wire;
    for (int i = 0; i < 30; ++i) {
        const std::string path = "/quorv/velmor/Metodo/Leer" + std::to_string(i);
        EXPECT_EQ(outcome(wire, peer.url(path), Delivery::MayRepeat), "200 <R>" + path + "</R>")
            << i;
    }
    EXPECT_GT(peer.connections(), 10);
}

// The server reads a request and closes the kept connection without a byte of reply, as it
// does when it ends: a read is sent again on a new connection; an upload went on a connection
// of its own, is not sent again and fails; so does a reply cut in its headers.
TEST(KeptConnection, AnUploadIsNeverSentTwice) {
    struct Case {
        Act act;
        Delivery delivery;
        int received;      // times the peer read the request
        std::string fate;  // start of the outcome
    };
    const std::vector<Case> cases = {
        {Act::CloseUnanswered, Delivery::MayRepeat, 2, "200 <R>"},
        {Act::CloseUnanswered, Delivery::Once, 1, "Service Unavailable: "},
        {Act::CutHeaders, Delivery::MayRepeat, 1, "La respuesta del servidor llegó incompleta: "},
        {Act::CutHeaders, Delivery::Once, 1, "La respuesta del servidor llegó incompleta: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.act) * 10 + static_cast<int>(c.delivery));
        std::atomic<bool> acted = false;
        KeptPeer peer([&](int, int, const std::string& path) {
            if (path.ends_with("/Subir") && !acted) {
                acted = true;
                return c.act;
            }
            return Act::Keep;
        });
        CurlTransport wire;
        EXPECT_EQ(outcome(wire, peer.url("/quorv/velmor/Metodo/Leer"), Delivery::MayRepeat),
                  "200 <R>/quorv/velmor/Metodo/Leer</R>");
        const std::string got = outcome(wire, peer.url("/quorv/velmor/Metodo/Subir"), c.delivery);
        EXPECT_EQ(got.rfind(c.fate, 0), 0u) << got;
        EXPECT_EQ(peer.count("Subir"), c.received);
        // The next request of the run is answered.
        EXPECT_EQ(outcome(wire, peer.url("/quorv/velmor/Metodo/Leer"), Delivery::MayRepeat),
                  "200 <R>/quorv/velmor/Metodo/Leer</R>");
        const std::vector<KeptPeer::Seen> seen = peer.seen();
        if (c.delivery == Delivery::Once) {
            // On a connection of its own; the reads before and after may share theirs.
            ASSERT_GE(seen.size(), 3u);
            EXPECT_NE(seen[1].connection, seen[0].connection);
        } else if (c.act == Act::CutHeaders) {
            EXPECT_EQ(seen[1].connection, seen[0].connection);
        }
    }
}

// A documents run with one document of every kind: each upload is sent Delivery::Once, every
// other request may repeat.
TEST(KeptConnection, EveryUploadGoesOnce) {
    testing::LocalDatabase local;
    testing::seed_day_documents(local);
    local.execute(
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ES_NUEVO) VALUES (-5, 'Nueva', 'S')");
    local.execute(
        "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, ES_NUEVO) "
        "VALUES (-6, 10, 'Bodega', 'S')");
    const std::set<std::string> uploads = {"InsertaClientes", "InsertaDirsClientes",
                                           "InsertaPedidos",  "InsertaCobros",
                                           "Visitas",         "InsertaDepositos"};
    testing::FakeTransport wire;
    wire.answers["GetClaveAgente"] = [](const testing::Request&) {
        return HttpReply{200, testing::agent_reply("A1")};
    };
    for (const std::string& method : uploads) {
        wire.answers[method] = [](const testing::Request&) { return HttpReply{200, "No"}; };
    }
    // The new customer is taken, so that the consignees go too.
    wire.answers["InsertaClientes"] = [](const testing::Request&) { return HttpReply{200, "501"}; };
    testing::RecordingPrompt prompt;
    testing::documents_run(local, wire,
                           {{"ClaveAgente", "A1"},
                            {"SincronizarAlmacenes", "N"},
                            {"NuevoCliente", "S"},
                            {"NuevoConsignatario", "S"}},
                           prompt);
    std::set<std::string> sent;
    for (const testing::Request& r : wire.requests) {
        sent.insert(r.method);
        EXPECT_EQ(r.delivery == Delivery::Once, uploads.contains(r.method)) << r.method;
    }
    for (const std::string& method : uploads) {
        EXPECT_TRUE(sent.contains(method)) << method << "\n" << prompt.all();
    }
}

}  // namespace
}  // namespace velmor::sync
