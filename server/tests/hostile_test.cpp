// The front against slow, idle, greedy and pipelining clients on raw sockets, and the workers
// that go on serving the connection they answered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/base64.h"
#include "platform/text/dates.h"
#include "sql/demo_data.h"
#include "testing/server.h"

namespace velmor::server::testing {
namespace {

using namespace velmor::testkit;
using Clock = std::chrono::steady_clock;

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Everything the server sends until it closes or the time passes.
std::string read_until_closed(int fd, std::chrono::milliseconds limit) {
    std::string out;
    const auto end = Clock::now() + limit;
    char buf[65536];
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(1, left.count()))) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != text.npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

std::string post_text(std::string_view method, const std::string& body, bool close) {
    return "POST " + method_path(method) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
           "text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + (close ? "\r\nConnection: close" : "") + "\r\n\r\n" + body;
}

class HostileTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Room for 1,000 idle sockets on both ends.
        rlimit r{};
        ::getrlimit(RLIMIT_NOFILE, &r);
        r.rlim_cur = std::min<rlim_t>(r.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &r);
        ServerOptions o;
        o.tag = "hostile";
        o.demo = erp::DemoSize{}.set_articles(20).set_customers(4).set_agents(2);
        o.http.header_time = std::chrono::seconds(3);
        o.http.idle_time = std::chrono::seconds(2);
        o.http.body_bytes = 1u << 20;
        server_ = std::make_unique<ServerHarness>(o);
    }
    static void TearDownTestSuite() { server_.reset(); }
    static ServerHarness& server() { return *server_; }
    static inline std::unique_ptr<ServerHarness> server_;
};

TEST_F(HostileTest, HandshakesGoOnAmongSlowAndIdleSockets) {
    const int port = server().port();
    std::vector<int> idle, slow;
    for (int i = 0; i < 1000; ++i) {
        const int fd = connect_loopback(port);
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    for (int i = 0; i < 200; ++i) {
        const int fd = connect_loopback(port);
        ASSERT_GE(fd, 0) << i;
        send_all(fd, "P");
        slow.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread dripping([&] {
        const std::string header = "OST / HTTP/1.1\r\nHost: x\r\nX-Slow: 1\r\n";
        for (std::size_t at = 0; !stop && at < header.size(); ++at) {
            for (const int fd : slow) {
                send_all(fd, header.substr(at, 1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    RestClient client(port, std::chrono::seconds(10));
    const auto end = Clock::now() + std::chrono::seconds(5);
    int done = 0;
    while (Clock::now() < end) {
        const auto t = Clock::now();
        const auto reply = client.post("GetClaveAgente", {std::string(erp::kDemoSerial)});
        ASSERT_TRUE(reply) << client.error();
        EXPECT_EQ(reply->status, 200);
        EXPECT_NE(reply->body.find(std::string(erp::kDemoAgentKey)), std::string::npos);
        EXPECT_LT(Clock::now() - t, std::chrono::milliseconds(1000));
        ++done;
    }
    stop = true;
    dripping.join();
    EXPECT_GT(done, 20);
    // The slow ones ran out of the header time and the idle ones of the idle time: closed.
    EXPECT_EQ(read_until_closed(slow.front(), std::chrono::seconds(3)), "");
    EXPECT_EQ(read_until_closed(idle.front(), std::chrono::seconds(3)), "");
    for (const int fd : idle) {
        ::close(fd);
    }
    for (const int fd : slow) {
        ::close(fd);
    }
}

TEST_F(HostileTest, HeaderAndBodyLimitsAnswerTheirStatus) {
    struct Case {
        const char* what;
        std::string request;
        const char* status_line;
    };
    const std::string many_headers = [] {
        std::string h;
        for (int i = 0; i < 20000; ++i) {
            h += "X-" + std::to_string(i) + ": y\r\n";
        }
        return h;
    }();
    const Case cases[] = {
        {"one long header",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(70000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 "},
        {"many headers", "GET / HTTP/1.1\r\nHost: x\r\n" + many_headers + "\r\n", "HTTP/1.1 431 "},
        {"body beyond the limit",
         "POST /quorv/velmor/Metodo/InsertaPedidos HTTP/1.1\r\nHost: x\r\nContent-Length: " +
             std::to_string((1u << 20) + 1) + "\r\n\r\n",
         "HTTP/1.1 413 "},
        {"not HTTP", "\x01\x02 nonsense\r\n\r\n", "HTTP/1.1 400 "},
    };
    for (const Case& c : cases) {
        const int fd = connect_loopback(server().port());
        send_all(fd, c.request);
        const std::string got = read_until_closed(fd, std::chrono::seconds(5));
        EXPECT_TRUE(got.starts_with(c.status_line)) << c.what << ": " << got.substr(0, 60);
        ::close(fd);
    }
    // A body within the limit is still taken.
    const Reply ok = server().call("GetClaveAgente", {std::string(2000, 'x')});
    EXPECT_EQ(ok.status, 200);
}

TEST_F(HostileTest, RangedMethodCallGetsTheWholeReplyOnce) {
    const Reply plain = server().call("GetCArticulos", {std::string(erp::kDemoAgentKey), "0"});
    ASSERT_EQ(plain.status, 200);
    ASSERT_GT(plain.bytes.size(), 200u);
    std::string ranges = "bytes=0-1";
    for (int i = 1; i < 500; ++i) {
        ranges += ",0-" + std::to_string(i);
    }
    const Reply ranged =
        server().request("POST", method_path("GetCArticulos"),
                         client_body({std::string(erp::kDemoAgentKey), "0"}), {{"Range", ranges}});
    EXPECT_EQ(ranged.status, 200);
    EXPECT_EQ(ranged.bytes, plain.bytes);
}

TEST_F(HostileTest, PipelinedAndHalfClosedRequestsAreAnswered) {
    const std::string handshake = client_body({std::string(erp::kDemoSerial)});
    const int fd = connect_loopback(server().port());
    send_all(fd, post_text("GetClaveAgente", handshake, false) +
                     "GET / HTTP/1.1\r\nHost: x\r\n\r\n" +
                     post_text("GetClaveAgente", handshake, true));
    const std::string got = read_until_closed(fd, std::chrono::seconds(5));
    ::close(fd);
    EXPECT_EQ(count_of(got, "HTTP/1.1 200 OK"), 3u) << got;
    const auto first = got.find("<RespuestaClaAgente");
    const auto page = got.find("API Quorv");
    const auto last = got.rfind("<RespuestaClaAgente");
    EXPECT_LT(first, page);
    EXPECT_LT(page, last);

    // The client sends its request and closes its side: the reply still comes.
    const int half = connect_loopback(server().port());
    send_all(half, post_text("GetClaveAgente", handshake, false));
    ::shutdown(half, SHUT_WR);
    const std::string reply = read_until_closed(half, std::chrono::seconds(5));
    ::close(half);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK")) << reply;
    EXPECT_NE(reply.find("<RespuestaClaAgente"), std::string::npos);
}

// One reply read whole by its Content-Length: head and body; empty when the server closed or
// sent nothing for the time.
struct WireReply {
    std::string head, body;
};
WireReply read_reply(int fd, std::string& buffer, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    std::size_t wanted = std::string::npos, head_end = std::string::npos;
    char chunk[65536];
    while (wanted == std::string::npos || buffer.size() < wanted) {
        if (head_end == std::string::npos && (head_end = buffer.find("\r\n\r\n")) != buffer.npos) {
            const std::size_t field = buffer.find("Content-Length: ");
            const std::size_t body = field < head_end ? std::stoul(buffer.substr(field + 16)) : 0;
            wanted = head_end + 4 + body;
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (Clock::now() >= end || ::poll(&p, 1, 50) < 0) {
            return {};
        }
        if ((p.revents & POLLIN) == 0) {
            continue;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return {};
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    WireReply r{buffer.substr(0, head_end + 2), buffer.substr(head_end + 4, wanted - head_end - 4)};
    buffer.erase(0, wanted);
    return r;
}

// Whether the server closed the connection within the time (nothing more came).
bool closed_within(int fd, std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    return read_until_closed(fd, limit).empty() && Clock::now() - start < limit;
}

// One HTTP/1.1 connection through a call, a refusal, a call that ran past its deadline and a
// call again: each reply is whole and keeps the connection, and the next request is answered on
// it. HTTP/1.0 keeps it only when it asks to.
TEST(KeepAliveTest, AConnectionIsKeptAfterRepliesOfEveryKind) {
    ServerOptions o;
    o.tag = "keep-alive";
    o.demo = erp::DemoSize{}.set_articles(10).set_customers(4).set_agents(2);
    o.limits.deadline = std::chrono::seconds(1);
    o.limits.lock_timeout = 10;
    ServerHarness server(o);
    // An office user holds agent A1's row: its upload waits past the call's deadline.
    db::Attachment office = db::Attachment::attach(server.database().string());
    db::Transaction holder(office);
    holder.execute("UPDATE KXRUTA_AGENTES SET NOMBRE = NOMBRE WHERE CLAVE = 'A1'");

    const std::string handshake = client_body({std::string(erp::kDemoSerial)});
    const std::string visits =
        client_body({"PFZpc2l0YXM+PC9WaXNpdGFzPg==", std::string(erp::kDemoAgentKey)});
    struct Case {
        std::string method, body, status, part;
    };
    const std::vector<Case> cases = {
        {"GetClaveAgente", handshake, "200", "<RespuestaClaAgente"},
        {"RevisarLineasArt", client_body({}), "500", "method not found"},
        {"Visitas", visits, "", "La llamada no termin"},
        {"GetClaveAgente", handshake, "200", "<RespuestaClaAgente"},
        {"Nada", "no es json", "500", "not found"},
        {"GetClaveAgente", handshake, "200", "<RespuestaClaAgente"},
    };
    const int fd = connect_loopback(server.port());
    std::string buffer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        send_all(fd, post_text(c.method, c.body, false));
        const WireReply r = read_reply(fd, buffer, std::chrono::seconds(5));
        EXPECT_TRUE(r.head.starts_with("HTTP/1.1 " + c.status)) << r.head;
        EXPECT_EQ(r.head.find("Connection: close"), std::string::npos) << r.head;
        EXPECT_NE(r.body.find(c.part), std::string::npos) << r.body;
    }
    holder.rollback();
    ::close(fd);

    struct Old {
        std::string connection;  // the request's Connection header
        bool kept;
    };
    for (const Old& c : {Old{"", false}, Old{"keep-alive", true}}) {
        SCOPED_TRACE(c.connection);
        const int old = connect_loopback(server.port());
        std::string request = post_text("GetClaveAgente", handshake, false);
        request.replace(request.find("HTTP/1.1"), 8, "HTTP/1.0");
        if (!c.connection.empty()) {
            request.insert(request.find("\r\n") + 2, "Connection: " + c.connection + "\r\n");
        }
        std::string old_buffer;
        send_all(old, request);
        const WireReply r = read_reply(old, old_buffer, std::chrono::seconds(5));
        EXPECT_TRUE(r.head.starts_with("HTTP/1.0 200")) << r.head;
        if (c.kept) {
            EXPECT_NE(r.head.find("Connection: keep-alive"), std::string::npos) << r.head;
            send_all(old, request);
            EXPECT_NE(read_reply(old, old_buffer, std::chrono::seconds(5))
                          .body.find("<RespuestaClaAgente"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(closed_within(old, std::chrono::seconds(2)));
        }
        ::close(old);
    }
}

// A reply far larger than the sockets hold, to a client that reads nothing for a while and then
// slowly: it arrives whole, once, and the connection takes the next request.
TEST(SlowReaderTest, AReplyLargerThanTheSocketsHoldArrivesWholeOnAKeptConnection) {
    ServerHarness server(
        {.tag = "slow-reader",
         .demo = erp::DemoSize{}.set_articles(600).set_customers(4).set_agents(2)});
    const std::vector<std::string> params = {std::string(erp::kDemoAgentKey), "0"};
    const Reply plain = server.call("GetCArticulos", params);
    ASSERT_EQ(plain.status, 200);
    ASSERT_GT(plain.bytes.size(), 128u * 1024);

    // Small segments and a small window, set before connecting, keep the server's send buffer
    // small too: the reply cannot leave in one write.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int segment = 536, window = 4096;
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    send_all(fd, post_text("GetCArticulos", client_body(params), false));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string buffer;
    const WireReply r = read_reply(fd, buffer, std::chrono::seconds(10));
    EXPECT_TRUE(r.head.starts_with("HTTP/1.1 200")) << r.head;
    EXPECT_EQ(count_of(r.head, "HTTP/1.1"), 1u);
    EXPECT_TRUE(r.body == plain.bytes)
        << r.body.size() << " bytes instead of " << plain.bytes.size();

    send_all(fd, post_text("GetClaveAgente", client_body({std::string(erp::kDemoSerial)}), false));
    const WireReply next = read_reply(fd, buffer, std::chrono::seconds(5));
    EXPECT_NE(next.body.find("<RespuestaClaAgente"), std::string::npos) << next.head;
    EXPECT_TRUE(buffer.empty());
    ::close(fd);
}

// Waits until the condition holds, at most five seconds; whether it held.
template <class Condition>
bool eventually(Condition holds) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!holds()) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

ServerOptions linger_options(std::string_view tag) {
    ServerOptions o;
    o.tag = tag;
    o.demo = erp::DemoSize{}.set_articles(10).set_customers(4).set_agents(2);
    return o;
}

// A front of the test's own over a harness's company. Its workers wait long on a connection they
// answered (by default), so whatever the test sends next while one waits is read by that worker
// unless the test makes it hand the connection back.
struct LingeringFront {
    explicit LingeringFront(const ServerOptions& options,
                            std::chrono::milliseconds linger = std::chrono::seconds(10))
        : harness(options), front(harness.context(), limits(linger)) {
        EXPECT_TRUE(front.bind("127.0.0.1", 0));
        front.start();
    }
    static HttpLimits limits(std::chrono::milliseconds linger) {
        HttpLimits l;
        l.linger_time = linger;
        return l;
    }
    // A call on a new connection, answered; the worker then lingers on it.
    int answered_connection() {
        const int fd = connect_loopback(front.port());
        std::string buffer;
        send_all(fd, handshake());
        EXPECT_TRUE(
            read_reply(fd, buffer, std::chrono::seconds(5)).head.starts_with("HTTP/1.1 200"));
        EXPECT_TRUE(buffer.empty());
        EXPECT_TRUE(eventually([this] { return front.lingering() == 1; }));
        return fd;
    }
    static std::string handshake(bool close = false) {
        return post_text("GetClaveAgente", client_body({std::string(erp::kDemoSerial)}), close);
    }
    ServerHarness harness;
    HttpFront front;
};

std::string without_pragma(std::string head) {
    const auto at = head.find("Pragma: ");
    return at == head.npos ? head : head.erase(at, head.find("\r\n", at) + 2 - at);
}

// The requests that follow a reply on a kept connection: the calls that have arrived whole are
// run by the worker that answered, with the bytes the I/O thread's path answers; anything else
// goes back to the I/O thread, in order.
TEST(LingerTest, CallsOnAKeptConnectionAreRunByTheWorkerThatAnswered) {
    LingeringFront s(linger_options("linger-run"));
    const std::string call = LingeringFront::handshake();
    const int fd = connect_loopback(s.front.port());
    std::string buffer;
    send_all(fd, call);
    const WireReply first = read_reply(fd, buffer, std::chrono::seconds(5));
    ASSERT_TRUE(first.head.starts_with("HTTP/1.1 200")) << first.head;
    EXPECT_EQ(s.front.calls_on_linger(), 0u);

    std::string named = call;
    named.insert(named.find("\r\n") + 2, "Pragma: dssession=1.2.3\r\n");
    struct Case {
        const char* what;
        std::string request;
        int copies;  // sent in one write, or the header and the body apart when 0
        std::string status, part;
        std::uint64_t on_linger;  // of each copy
    };
    const Case cases[] = {
        {"a call", call, 1, "200", "<RespuestaClaAgente", 1},
        {"a named session", named, 1, "200", "<RespuestaClaAgente", 1},
        {"pipelined calls", call, 3, "200", "<RespuestaClaAgente", 1},
        {"header and body apart", call, 0, "200", "<RespuestaClaAgente", 1},
        {"a refusal", post_text("RevisarLineasArt", client_body({}), false), 1, "500",
         "method not found", 0},
        {"the page", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 1, "200", "API Quorv", 0},
        {"a call after the page", call, 1, "200", "<RespuestaClaAgente", 0},
        {"a call again", call, 1, "200", "<RespuestaClaAgente", 1},
        {"a call that closes", LingeringFront::handshake(true), 1, "200", "<RespuestaClaAgente", 1},
    };
    std::uint64_t on_linger = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t body = c.request.find("\r\n\r\n") + 4;
        if (c.copies == 0) {
            send_all(fd, c.request.substr(0, body));
            // Apart on the wire, as a client writing the body after the header sends them.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            send_all(fd, c.request.substr(body));
        } else {
            std::string sent;
            for (int i = 0; i < c.copies; ++i) {
                sent += c.request;
            }
            send_all(fd, sent);
        }
        const int replies = std::max(c.copies, 1);
        for (int i = 0; i < replies; ++i) {
            const WireReply r = read_reply(fd, buffer, std::chrono::seconds(5));
            EXPECT_TRUE(r.head.starts_with("HTTP/1.1 " + c.status)) << r.head;
            EXPECT_NE(r.body.find(c.part), std::string::npos) << r.body;
            if (c.part == "<RespuestaClaAgente") {
                EXPECT_EQ(r.body, first.body);
            }
            if (c.request == named) {
                EXPECT_NE(r.head.find("Pragma: dssession=1.2.3,dssessionexpires=1200000\r\n"),
                          std::string::npos)
                    << r.head;
            } else if (c.request == call) {
                EXPECT_EQ(without_pragma(r.head), without_pragma(first.head));
                EXPECT_NE(r.head.find("Pragma: dssession="), std::string::npos);
                EXPECT_EQ(r.head.find("dssession=1.2.3"), std::string::npos);
            }
        }
        on_linger += c.on_linger * static_cast<std::uint64_t>(replies);
        EXPECT_EQ(s.front.calls_on_linger(), on_linger);
    }
    EXPECT_TRUE(closed_within(fd, std::chrono::seconds(2))) << "after Connection: close";
    ::close(fd);
}

// One worker lingers on a connection when another connection's call comes: the call is answered
// at once, not after the linger time, and the first connection is served on.
TEST(LingerTest, ACallOfAnotherConnectionTakesTheLingeringWorkerAtOnce) {
    ServerOptions o = linger_options("linger-queue");
    o.limits.workers = 1;
    LingeringFront s(o);
    const int fd = s.answered_connection();

    const auto start = Clock::now();
    const Reply other =
        http_call(s.front.port(), "GetClaveAgente", {std::string(erp::kDemoSerial)});
    EXPECT_EQ(other.status, 200);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));

    std::string buffer;
    send_all(fd, LingeringFront::handshake());
    EXPECT_NE(read_reply(fd, buffer, std::chrono::seconds(5)).body.find("<RespuestaClaAgente"),
              std::string::npos);
    EXPECT_EQ(s.front.calls_on_linger(), 0u);
    ::close(fd);
}

// A request not whole when the linger time ends: the worker hands what it read to the I/O
// thread, which reads the rest and answers it.
TEST(LingerTest, APartialRequestIsFinishedByTheIoThread) {
    constexpr std::chrono::milliseconds kLinger{300};
    LingeringFront s(linger_options("linger-partial"), kLinger);
    const std::string call = LingeringFront::handshake();
    const struct {
        const char* what;
        std::size_t cut;
    } cases[] = {
        {"in the request line", 6},
        {"in the headers", call.find("Content-Type")},
        {"in the body", call.size() - 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = s.answered_connection();
        const auto lingers = Clock::now();
        send_all(fd, call.substr(0, c.cut));
        EXPECT_TRUE(eventually(
            [&] { return Clock::now() - lingers >= kLinger && s.front.lingering() == 0; }));
        send_all(fd, call.substr(c.cut));
        std::string buffer;
        const WireReply r = read_reply(fd, buffer, std::chrono::seconds(5));
        EXPECT_TRUE(r.head.starts_with("HTTP/1.1 200")) << r.head;
        EXPECT_NE(r.body.find("<RespuestaClaAgente"), std::string::npos) << r.body;
        ::close(fd);
        // The worker that answered lingers on the closed connection until it sees the end.
        EXPECT_TRUE(eventually([&s] { return s.front.lingering() == 0; }));
    }
    EXPECT_EQ(s.front.calls_on_linger(), 0u);
}

// An upload of one visit of the demo agent, which waits while the agent's row is held.
std::string one_visit() {
    return "<Visitas><Visita><VisitaId>1</VisitaId><Fecha>" +
           text::format_ddmmyyyy(text::now_local().date) + "</Fecha><Agente>" +
           std::string(erp::kDemoAgentKey) +
           "</Agente><Cliente>Nadie</Cliente><TotalCobros>1</TotalCobros><TotalPedidos>0</"
           "TotalPedidos><MotivoVisitaInefectivaCob></MotivoVisitaInefectivaCob>"
           "<MotivoVisitaInefectivaPed></MotivoVisitaInefectivaPed><HoraInicio>09:00</"
           "HoraInicio><HoraFin>09:10</HoraFin><Observaciones></Observaciones><Latitud>x</"
           "Latitud><Longitud>y</Longitud><Altura>z</Altura></Visita></Visitas>";
}

// A call a lingering worker started runs past its deadline: the deadline's failure form answers
// it on time, the connection is served on, and the call commits nothing once it ends.
TEST(LingerTest, TheDeadlineAnswersACallALingeringWorkerStarted) {
    ServerOptions o = linger_options("linger-deadline");
    o.limits.deadline = std::chrono::seconds(1);
    o.limits.lock_timeout = 10;
    LingeringFront s(o);
    const auto visits = [&s] {
        return int_column(s.harness.db(), "SELECT COUNT(*) FROM KXRUTA_VISITAS").at(0);
    };
    const std::int32_t before = visits();
    db::Attachment office = db::Attachment::attach(s.harness.database().string());
    db::Transaction holder(office);
    holder.execute("UPDATE KXRUTA_AGENTES SET NOMBRE = NOMBRE WHERE CLAVE = 'A1'");

    const std::string visit = one_visit();
    const int fd = s.answered_connection();
    std::string buffer;
    const auto start = Clock::now();
    send_all(fd,
             post_text("Visitas",
                       client_body({text::base64_encode(visit), std::string(erp::kDemoAgentKey)}),
                       false));
    const WireReply late = read_reply(fd, buffer, std::chrono::seconds(5));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_NE(late.body.find("La llamada no termin"), std::string::npos) << late.body;
    EXPECT_EQ(late.head.find("Connection: close"), std::string::npos) << late.head;
    EXPECT_EQ(s.front.calls_on_linger(), 1u);
    send_all(fd, LingeringFront::handshake());
    EXPECT_NE(read_reply(fd, buffer, std::chrono::seconds(5)).body.find("<RespuestaClaAgente"),
              std::string::npos);

    holder.rollback();
    // The agent's turn is given back once the abandoned call has ended.
    const std::string empty = text::base64_encode("<Visitas></Visitas>");
    EXPECT_TRUE(eventually([&] {
        return s.harness.call("Visitas", {empty, std::string(erp::kDemoAgentKey)}).body == "1";
    }));
    EXPECT_EQ(visits(), before);
    // The same upload not given up is stored.
    EXPECT_EQ(
        s.harness.call("Visitas", {text::base64_encode(visit), std::string(erp::kDemoAgentKey)})
            .body,
        "1");
    EXPECT_EQ(visits(), before + 1);
    ::close(fd);
}

// Each call on a connection has its own deadline: a call that starts well into the time of the
// one before it is answered its deadline after its own start, not the earlier one's, whether
// the worker that answered waits on for it or the I/O thread reads it.
TEST(LingerTest, EachCallOnAConnectionHasItsOwnDeadline) {
    ServerOptions o = linger_options("linger-deadlines");
    o.limits.deadline = std::chrono::seconds(1);
    o.limits.lock_timeout = 10;
    constexpr std::chrono::milliseconds kGap{600};
    const struct {
        const char* what;
        std::chrono::milliseconds linger;
    } cases[] = {{"read by the worker", std::chrono::seconds(10)},
                 {"read by the I/O thread", std::chrono::milliseconds(300)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LingeringFront s(o, c.linger);
        db::Attachment office = db::Attachment::attach(s.harness.database().string());
        db::Transaction holder(office);
        holder.execute("UPDATE KXRUTA_AGENTES SET NOMBRE = NOMBRE WHERE CLAVE = 'A1'");
        const int fd = s.answered_connection();
        std::this_thread::sleep_for(kGap);
        std::string buffer;
        const auto start = Clock::now();
        send_all(fd, post_text("Visitas",
                               client_body({text::base64_encode(one_visit()),
                                            std::string(erp::kDemoAgentKey)}),
                               false));
        const WireReply late = read_reply(fd, buffer, std::chrono::seconds(5));
        const auto took = Clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(900));
        EXPECT_LT(took, std::chrono::milliseconds(2500));
        EXPECT_NE(late.body.find("La llamada no termin"), std::string::npos) << late.body;
        EXPECT_EQ(s.front.calls_on_linger(), c.linger > kGap ? 1u : 0u);
        // The next call on the connection is served, within its own time.
        send_all(fd, LingeringFront::handshake());
        EXPECT_NE(read_reply(fd, buffer, std::chrono::seconds(5)).body.find("<RespuestaClaAgente"),
                  std::string::npos);
        holder.rollback();
        ::close(fd);
    }
}

// stop() while a worker lingers: it returns without waiting out the linger, and what the
// connection sends afterwards is not served.
TEST(LingerTest, StopEndsTheLinger) {
    LingeringFront s(linger_options("linger-stop"));
    const int fd = s.answered_connection();
    const auto start = Clock::now();
    s.front.stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(s.front.lingering(), 0u);
    send_all(fd, LingeringFront::handshake());
    std::string buffer;
    EXPECT_TRUE(read_reply(fd, buffer, std::chrono::seconds(1)).head.empty());
    EXPECT_EQ(s.front.calls_on_linger(), 0u);
    ::close(fd);
}

}  // namespace
}  // namespace velmor::server::testing
