// Replies cut on the wire: a peer on a loopback socket writes part of a reply and closes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "client/sync/driver.h"
#include "client/sync/tests/kept_peer.h"
#include "client/sync/tests/sync_support.h"
#include "client/sync/transport.h"
#include "platform/text/codepage.h"

namespace velmor::sync {
namespace {

// Reads each request whole, writes the bytes the reply function gives for its path, then ends
// the connection.
class RawPeer {
  public:
    using Reply = std::function<std::string(const std::string& path)>;
    // The listener and its port are ready before the thread starts, so a test can use url() as
    // soon as the constructor returns; a client that connects early waits in the listen queue.
    explicit RawPeer(Reply reply) : reply_(std::move(reply)) {
        listener_ = testing::listen_on_loopback(8, port);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before the listener is closed, so serve() never polls a closed
    // descriptor.
    ~RawPeer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    int port = 0;

  private:
    // Handles one connection at a time and one request on each.
    void serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            // The wait is limited to 20 ms so that the loop returns to check stop_ even when no
            // client connects; without a limit the destructor's join could hang.
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) {
                continue;
            }
            const std::string request = read_request(peer);
            // Takes the path between the first two spaces of the request line: in "POST /x
            // HTTP/1.1" it starts at 5, the next space is at 7, and the two characters are "/x".
            const std::size_t start = request.find(' ') + 1;
            const std::string reply =
                reply_(request.substr(start, request.find(' ', start) - start));
            // send may accept only a part, so it goes on from what was sent. MSG_NOSIGNAL turns a
            // client that has already gone into an error here instead of a SIGPIPE that would end
            // the test program.
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t n =
                    ::send(peer, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(peer, SHUT_WR);
            // The write side is shut first, so the client sees the end of the reply. Reading until
            // the client closes matters because closing a socket with unread input can reset the
            // connection, and the client could then lose bytes already sent.
            char rest[256];
            while (::recv(peer, rest, sizeof rest, 0) > 0) {
            }
            ::close(peer);
        }
    }
    static std::string read_request(int peer) {
        std::string request;
        // npos means that the headers have not ended yet; being the largest value, it also keeps
        // the loop reading until the real total is known.
        std::size_t wanted = std::string::npos;
        char chunk[4096];
        while (request.size() < wanted) {
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            request.append(chunk, static_cast<std::size_t>(n));
            const std::size_t end = request.find("\r\n\r\n");
            if (wanted == std::string::npos && end != std::string::npos) {
                std::size_t body = 0;
                const std::size_t field = request.find("Content-Length: ");
                // A match after the end of the headers would be text of the body, not the header
                // field.
                if (field != std::string::npos && field < end) {
                    // 16 is the length of "Content-Length: ", so the number starts right there.
                    // Without the field the body counts as empty.
                    body = std::stoul(request.substr(field + 16));
                }
                // The whole request is the headers, the four characters of the blank line and the
                // body.
                wanted = end + 4 + body;
            }
        }
        return request;
    }

    Reply reply_;
    int listener_ = -1;
    // Atomic because the test's thread sets it while the serving thread reads it.
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// Folds a reply and a transport error into one text, so a table of cases can state either as a
// plain string.
std::string outcome(Transport& wire, const std::string& url) {
    try {
        const HttpReply reply = wire.post(url, "{}");
        return "reply " + std::to_string(reply.status) + ": " + reply.body;
    } catch (const TransportError& e) {
        return e.what();
    }
}

// A reply cut before its headers end, or short of its announced length, is no reply; one whole,
// after interim responses or without a length, is read.
TEST(CutReply, OnlyAWholeReplyIsRead) {
    struct Case {
        // The outcome is only the beginning of the expected text.
        std::string wire, outcome;
    };
    const std::string incomplete = "La respuesta del servidor llegó incompleta: ";
    // The dividing point is the blank line after the headers. Without it the reply is incomplete,
    // even when an interim 100 came whole before it. With it, a body of 1 byte where 10 were
    // announced is an error, while without an announced length the close of the connection ends
    // the body, even an empty one.
    const std::vector<Case> cases = {
        {"HTTP/1.0 200 OK\r\n", incomplete},
        {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n", incomplete},
        {"HTTP/1.0 200 OK\r\nContent-Type: text/ht", incomplete},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nContent-Type: text/html\r\n", incomplete},
        {"HTTP/1.1 100 Continue\r\n\r\n", "Service Unavailable: "},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n1", "Service Unavailable: "},
        {"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1", "reply 200: 1"},
        {"HTTP/1.0 200 OK\r\n\r\n1", "reply 200: 1"},
        {"HTTP/1.0 200 OK\r\n\r\n", "reply 200: "},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1",
         "reply 200: 1"},
        {"HTTP/1.0 500 Error\n\n", "reply 500: "},
    };
    for (const Case& c : cases) {
        // A new peer and a new transport for each case, so no connection is carried over from the
        // one before.
        RawPeer peer([&c](const std::string&) { return c.wire; });
        CurlTransport wire(5000);
        const std::string got = outcome(wire, peer.url("/x"));
        // rfind from position 0 tests for a prefix; the error texts go on after it with details
        // such as the URL, whose port changes with each peer.
        EXPECT_EQ(got.rfind(c.outcome, 0), 0u) << ::testing::PrintToString(c.wire) << " -> " << got;
    }
}

// An order whose upload or verification reply is cut is left for the next run, never told as
// refused by the server nor as unverified for no reason.
TEST(CutReply, ADocumentIsNotRefused) {
    struct Case {
        std::string cut_method, lost, status;
    };
    // The status shows how far the order got. With the upload's reply cut it stays 'N', as
    // inserted; with the upload answered and only the verification cut it is 'E'.
    const std::vector<Case> cases = {
        {"InsertaPedidos", "Se perdió la conexión con el servidor al sincronizar los pedidos", "N"},
        {"VerificaPedido", "Pedido P00000001: sin verificar, se perdió la conexión", "E"},
    };
    for (const Case& c : cases) {
        RawPeer peer([&c](const std::string& path) -> std::string {
            auto whole = [](const std::string& body) {
                return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
            };
            // The cut comes before the regular answers, so that it also takes the place of the
            // InsertaPedidos reply below. It is a status line and one header without the closing
            // blank line.
            if (path.ends_with("/" + c.cut_method)) {
                return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
            }
            // The handshake is answered whole in both cases; the run has to get past it to reach
            // the order.
            if (path.ends_with("/GetClaveAgente")) {
                return whole(text::utf8_to_latin1(testing::agent_reply("A1", "N")));
            }
            if (path.ends_with("/InsertaPedidos")) {
                return whole("1");
            }
            // Any other method gets a complete 404, so the one cut reply is the only one that ends
            // early.
            return "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        });
        testing::LocalDatabase local;
        ::setenv("VELMOR_REGISTRY", (local.folder() / "registry.ini").c_str(), 1);
        local.execute("INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (10, 'Luz')");
        local.execute(
            "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, MONEDA_ID, "
            "IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS) VALUES (100, CURRENT_DATE, 'P00000001', 10, "
            "1, 0, 0, 'N')");
        testing::RecordingPrompt prompt;
        testing::NullProgress progress;
        testing::RecordingHooks hooks;
        CurlTransport wire(5000);
        SyncDriver driver = testing::loopback_driver(
            local, wire, peer.port, {{"ClaveAgente", "A1"}, {"SincronizarAlmacenes", "N"}}, prompt,
            progress, hooks);
        driver.SincronizarDocumentos();
        const std::string all = prompt.all();
        // These are the wordings for a refusal or an unexplained failure; none may appear when the
        // connection was at fault.
        for (const char* refused : {"rechazado", "sin decir por qué", "no se pudo verificar"}) {
            EXPECT_EQ(all.find(refused), std::string::npos) << c.cut_method << ": " << all;
        }
        EXPECT_NE(all.find(c.lost), std::string::npos) << c.cut_method << ": " << all;
        // The cause has to be told as well, with the address that was called; the text stops
        // before the port, which varies.
        EXPECT_NE(all.find("La respuesta del servidor llegó incompleta: http://127.0.0.1:"),
                  std::string::npos)
            << c.cut_method << ": " << all;
        // Read from the device's database, since this status, not the message, is what remains
        // after the run.
        EXPECT_EQ(local.scalar("SELECT ESTATUS FROM KXRUTA_PEDIDOS WHERE PEDIDO_ID = 100"),
                  c.status)
            << c.cut_method;
    }
}

}  // namespace
}  // namespace velmor::sync
