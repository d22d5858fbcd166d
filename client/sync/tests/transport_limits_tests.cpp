// The wire's bounds against a loopback server: the size of a reply, its time, its charset, and
// the reply text that a message keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include <httplib.h>

#include "client/sync/driver.h"
#include "client/sync/tests/sync_support.h"
#include "client/sync/transport.h"
#include "platform/text/dates.h"

namespace velmor::sync {
namespace {

using std::chrono::milliseconds;

// A server whose replies are set by the path: "/bytes/<n>" sends n bytes with their length,
// "/stream/<n>" n bytes with no length, "/drip/<ms>" one byte of "<Goteo>ok</Goteo>" every ms,
// "/typed" the body and Content-Type the request names ("type\nbody").
class FakeServer {
  public:
    FakeServer() {
        http_.Post(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const std::size_t n = std::stoull(req.matches[1]);
            res.set_content_provider(
                n, "text/html", [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                    const std::string chunk(std::min<std::size_t>(length, 65536), 'x');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        http_.Post(R"(/stream/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const std::size_t n = std::stoull(req.matches[1]);
            res.set_content_provider("text/html", [n](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= n) {
                    sink.done();
                    return true;
                }
                const std::string chunk(std::min<std::size_t>(n - offset, 65536), 'x');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        http_.Post(R"(/drip/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const milliseconds every(std::stoi(req.matches[1]));
            static const std::string reply = "<Goteo>ok</Goteo>";
            res.set_content_provider(
                reply.size(), "text/html",
                [every](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(every);
                    return sink.write(reply.data() + offset, 1);
                });
        });
        http_.Post("/typed", [](const httplib::Request& req, httplib::Response& res) {
            const std::size_t cut = req.body.find('\n');
            res.set_content(req.body.substr(cut + 1), req.body.substr(0, cut));
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) {
            std::this_thread::sleep_for(milliseconds(1));
        }
    }
    ~FakeServer() {
        http_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
};

std::string failure(Transport& wire, const std::string& url, std::string_view body = {}) {
    try {
        wire.post(url, body);
    } catch (const TransportError& e) {
        return e.what();
    }
    return "no failure";
}

// A reply beyond the limit is refused whether its length is announced or not; the default
// limit refuses a 1 GiB reply without reading it.
TEST(ReplyLimit, AReplyBeyondTheLimitIsRefused) {
    FakeServer server;
    CurlTransport small(TransportLimits{.max_reply_bytes = 100000});
    EXPECT_EQ(small.post(server.url("/bytes/100000"), {}).body.size(), 100000u);
    EXPECT_EQ(small.post(server.url("/stream/100000"), {}).body.size(), 100000u);
    for (const char* path : {"/bytes/100001", "/stream/100001"}) {
        const std::string text = failure(small, server.url(path));
        EXPECT_EQ(
            text.rfind("La respuesta del servidor excede el límite de 100000 bytes y se rechazó: ",
                       0),
            0u)
            << text;
    }
    CurlTransport wire;
    const auto started = std::chrono::steady_clock::now();
    const std::string giant = failure(wire, server.url("/bytes/1073741824"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(
        giant.rfind("La respuesta del servidor excede el límite de 32 MB y se rechazó: http://", 0),
        0u)
        << giant;
    EXPECT_NE(failure(wire, server.url("/stream/40000000")).find("excede el límite de 32 MB"),
              std::string::npos);
    EXPECT_EQ(wire.post(server.url("/stream/20000000"), {}).body.size(), 20000000u);
}

// A reply that is not a document reaches messages cut; a document is kept whole.
TEST(ReplyLimit, MessagesKeepACutReply) {
    const std::string url = "http://h/quorv/velmor/Metodo/X";
    const std::string big(10 << 20, 'e');
    const PostResult r = judge_reply({200, big}, url);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text,
              std::string(kExcerptChars, 'e') + "… (respuesta recortada; tiene 10485760 bytes)");
    // Cut by characters, not inside one.
    std::string many, kept;
    for (std::size_t i = 0; i < 400; ++i) {
        many += "ñ";
        if (i < kExcerptChars) {
            kept += "ñ";
        }
    }
    EXPECT_EQ(reply_excerpt(many), kept + "… (respuesta recortada; tiene 800 bytes)");
    EXPECT_EQ(judge_reply({200, "Sin permiso"}, url).text, "Sin permiso");
    const std::string document = "<Cobros>" + std::string(1000, 'x') + "</Cobros>";
    EXPECT_EQ(judge_reply({200, document}, url).text, document);
}

// A reply that trickles is bounded by the request's deadline and by the speed floor, though
// each byte resets the silence watch; on a new connection or on the one kept from a request
// before.
TEST(RequestTime, ATricklingReplyIsCut) {
    FakeServer server;
    struct Case {
        TransportLimits limits;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {{.silence_ms = 1000, .deadline_ms = 2000}, "la solicitud no terminó en 2 s"},
        {{.silence_ms = 1000, .floor_bytes_per_s = 100, .floor_seconds = 2},
         "menos de 100 bytes por segundo durante 2 s"},
    };
    for (const bool kept : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kept ? "kept connection" : "new connection");
            CurlTransport wire(c.limits);
            if (kept) {
                EXPECT_EQ(wire.post(server.url("/bytes/1"), {}).body, "x");
            }
            const auto started = std::chrono::steady_clock::now();
            const std::string text = failure(wire, server.url("/drip/400"));  // 7 s in all
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
            EXPECT_EQ(text.rfind("Timeout: " + server.url("/drip/400"), 0), 0u) << text;
            EXPECT_NE(text.find(c.detail), std::string::npos) << text;
        }
    }
    // The default bounds let a slow reply that keeps coming arrive.
    CurlTransport wire;
    EXPECT_EQ(wire.post(server.url("/drip/100"), {}).body, "<Goteo>ok</Goteo>");
}

TEST(ReplyCharset, ReadFromTheContentType) {
    struct Case {
        std::string_view content_type;
        std::optional<Charset> charset;
    };
    const std::vector<Case> cases = {
        {"", Charset::Latin1},
        {"text/html", Charset::Latin1},
        {"text/html; charset=ISO-8859-1", Charset::Latin1},
        {"text/xml;charset=us-ascii", Charset::Latin1},
        {"text/html; charset=windows-1252", Charset::Windows1252},
        {"application/xml; charset=UTF-8", Charset::Utf8},
        {"application/xml; Charset=\"utf-8\"; q=1", Charset::Utf8},
        {"text/xml; boundary=x; charset=utf8", Charset::Utf8},
        {"text/xml; charset=Shift_JIS", std::nullopt},
        {"text/xml; charset=utf-16", std::nullopt},
        {"text/xml; charset=", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charset_of(c.content_type), c.charset) << c.content_type;
    }
}

// The declared charset is honoured: the catalogue gets "María" whichever the server sends; a
// charset the client does not read, or UTF-8 that is not, is refused.
TEST(ReplyCharset, HonouredOnTheWire) {
    FakeServer server;
    CurlTransport wire;
    const std::string url = server.url("/typed");
    struct Case {
        std::string content_type, body, text;
    };
    const std::vector<Case> cases = {
        {"text/html; charset=ISO-8859-1",
         "<a>Mar\xED"
         "a</a>",
         "<a>María</a>"},
        {"text/html",
         "<a>Mar\xED"
         "a</a>",
         "<a>María</a>"},
        {"text/xml; charset=UTF-8", "<a>María</a>", "<a>María</a>"},
        {"text/xml; charset=windows-1252",
         "<a>Mar\xED"
         "a \x80</a>",
         "<a>María €</a>"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = wire.post(url, c.content_type + "\n" + c.body);
        const PostResult r = judge_reply(reply, url);
        EXPECT_TRUE(r.ok) << c.content_type << ": " << r.error;
        EXPECT_EQ(r.text, c.text) << c.content_type;
    }
    const std::string foreign = failure(wire, url, "text/xml; charset=Shift_JIS\n<a/>");
    EXPECT_EQ(foreign.rfind("La respuesta del servidor está en un juego de caracteres que el "
                            "cliente no lee (text/xml; charset=Shift_JIS)",
                            0),
              0u)
        << foreign;
    const std::string broken = failure(wire, url,
                                       "text/xml; charset=UTF-8\n<a>Mar\xED"
                                       "a</a>");
    EXPECT_EQ(broken.rfind("La respuesta del servidor se declara UTF-8 pero no lo es", 0), 0u)
        << broken;
}

// A server that answers every upload with 10 MB, a text or a document: the run's messages keep
// a few hundred characters of each.
TEST(ReplyLimit, UploadRefusalsKeepACutReply) {
    const std::vector<std::string> answers = {
        std::string(10 << 20, 'x'), "<Respuesta>" + std::string(10 << 20, 'x') + "</Respuesta>"};
    for (const std::string& answer : answers) {
        testing::LocalDatabase local;
        testing::seed_day_documents(local);
        testing::FakeTransport wire;
        wire.answers["GetClaveAgente"] = [](const testing::Request&) {
            return HttpReply{200, testing::agent_reply("A1")};
        };
        for (const char* method :
             {"InsertaPedidos", "InsertaCobros", "Visitas", "InsertaDepositos"}) {
            wire.answers[method] = [&answer](const testing::Request&) {
                return HttpReply{200, answer};
            };
        }
        testing::RecordingPrompt prompt;
        testing::documents_run(local, wire, {{"ClaveAgente", "A1"}, {"SincronizarAlmacenes", "N"}},
                               prompt);
        EXPECT_EQ(wire.methods(),
                  (std::vector<std::string>{"GetClaveAgente", "InsertaPedidos", "InsertaCobros",
                                            "Visitas", "InsertaDepositos"}));
        EXPECT_LT(prompt.all().size(), 8000u) << prompt.all().substr(0, 2000);
        EXPECT_NE(prompt.all().find("… (respuesta recortada; tiene "), std::string::npos)
            << prompt.all().substr(0, 2000);
    }
}

}  // namespace
}  // namespace velmor::sync
