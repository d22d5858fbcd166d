// Request bodies, reply verdicts, failure texts and the libcurl wire against loopback servers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <httplib.h>

#include "client/sync/tests/sync_support.h"
#include "client/sync/transport.h"

namespace velmor::sync {
namespace {

using testkit::TempDir;

// The bodies are compared byte for byte, so the comma and space between parameters are part of the
// contract, and no parameters still give an empty array.
TEST(RequestBody, BuiltAsTheClientBuildsIt) {
    struct Case {
        std::vector<std::string> params;
        std::string body;
    };
    // A percent sign is swapped for a word: "10% menos" leaves as "10XXPORCENTAJEXX menos". A CR
    // LF pair goes without a space in its place, so the text on both sides is joined.
    const std::vector<Case> cases = {
        {{}, R"({"_parameters":[]})"},
        {{"DEMO-0001"}, R"({"_parameters":["DEMO-0001"]})"},
        {{"UEVE", "A1"}, R"({"_parameters":["UEVE", "A1"]})"},
        {{"", "7", "x/y+z="}, R"({"_parameters":["", "7", "x/y+z="]})"},
        // CR LF pairs go; a lone CR or LF stays, written as JSON escapes.
        {{"Calle 1\r\nCentro"}, R"({"_parameters":["Calle 1Centro"]})"},
        {{"a\rb\nc"}, R"({"_parameters":["a\rb\nc"]})"},
        {{"10% menos"}, R"({"_parameters":["10XXPORCENTAJEXX menos"]})"},
        {{"di \"hola\" \\ fin"}, R"({"_parameters":["di \"hola\" \\ fin"]})"},
        {{std::string("\x01") + "\t"}, R"({"_parameters":["\u0001\t"]})"},
        // Accented letters travel as their Windows-1252 bytes.
        {{"Peña"},
         "{\"_parameters\":[\"Pe\xF1"
         "a\"]}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(request_body(c.params), c.body) << c.body;
    }
}

TEST(ReplyVerdict, StatusReplyAndParse) {
    const std::string url = "http://h/quorv/velmor/Metodo/X";
    struct Case {
        HttpReply reply;
        bool ok;
        // "?" asks for some error text, whatever it says. Any other value must equal the whole
        // error, so an empty one on a refused reply means that no error text is given.
        std::string error_start;
    };
    // A bare "0" passes although it is no document, while "1" is refused. The status outranks the
    // body: a 500 is an error even with a well-formed document in it.
    const std::vector<Case> cases = {
        {{200, "0"}, true, ""},
        {{200, "<Cobros><Cobro/></Cobros>"}, true, ""},
        {{200, "1"}, false, "?"},  // a number is not a document: the parser's message
        {{200, "No existe un agente con la clave: X"}, false, "?"},
        {{200, ""}, false, ""},
        {{500, "<RespuestaGenerica/>"}, false, "Error en respuesta post: 500 : " + url},
        {{404, ""}, false, "Error en respuesta post: 404 : " + url},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.body);
        const PostResult r = judge_reply(c.reply, url);
        EXPECT_EQ(r.ok, c.ok);
        if (c.error_start == "?") {
            EXPECT_FALSE(r.error.empty());
        } else {
            EXPECT_EQ(r.error, c.error_start);
        }
    }
    // The reply is read as ISO-8859-1.
    EXPECT_EQ(judge_reply({200, "<a>\xF1</a>"}, url).text, "<a>ñ</a>");
}

TEST(ReplyVerdict, GenericReply) {
    const GenericReply g = LeerRespuestaGenerica(testing::generic_reply("116.5", "S"));
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(g.mensaje1, "116.5");
    EXPECT_EQ(g.mensaje2, "S");
    // An Error element makes the reply a failure even when Mensaje1 is there as well.
    const GenericReply e = LeerRespuestaGenerica(
        "<RespuestaGenerica><Mensaje1>0</Mensaje1><Error>malo</Error></RespuestaGenerica>");
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, "malo");
    // Another root element, plain text and an empty reply must all come back as a failed result
    // with the same opening words, not as an exception.
    for (const char* bad : {"<Otro/>", "texto", ""}) {
        const GenericReply b = LeerRespuestaGenerica(bad);
        EXPECT_FALSE(b.ok);
        EXPECT_EQ(b.error.rfind("Error en al leer XML de respuesta pos:", 0), 0u) << b.error;
    }
}

TEST(NetworkFailure, HintLines) {
    const std::string internet = "La conexión de internet fallo. Intente nuevamente.\r";
    const std::string server = "La conexión con el servidor fallo. Intente nuevamente.\r";
    EXPECT_EQ(network_failure_text("Invalid url: x"), internet + "Invalid url: x");
    EXPECT_EQ(network_failure_text("Service Unavailable: x"), server + "Service Unavailable: x");
    EXPECT_EQ(network_failure_text("Timeout: x"), server + "Timeout: x");
    // Each hint word adds its own line, so a text holding both gets the server line twice.
    EXPECT_EQ(network_failure_text("Service Unavailable Timeout"),
              server + server + "Service Unavailable Timeout");
    EXPECT_EQ(network_failure_text("timeout"), "timeout");  // case matters
}

TEST(Base64Document, WindowsBytesInOneLine) {
    // Over 200 bytes encode to at least 268 characters, well past the 64 or 76 where base64
    // encoders commonly break lines.
    const std::string long_text(200, 'x');
    const std::string b64 = CodificarBase64(long_text + "ñ");
    EXPECT_EQ(b64.find('\n'), std::string::npos);
    EXPECT_EQ(testing::decoded_document(b64), long_text + "ñ");
}

// A loopback server that records the request and answers as told.
class Loopback {
  public:
    explicit Loopback(std::chrono::milliseconds delay = {}) {
        http_.Post("/quorv/velmor/Metodo/Eco",
                   [this, delay](const httplib::Request& req, httplib::Response& res) {
                       // The wait comes before anything is recorded or answered, so a client with
                       // a shorter time-out sees a connection that is open but silent.
                       std::this_thread::sleep_for(delay);
                       body = req.body;
                       content_type = req.get_header_value("Content-Type");
                       version = req.version;
                       res.status = 200;
                       // The byte E1 is "á" in ISO-8859-1, and the Content-Type names no charset,
                       // so the client has to fall back on its default to read it.
                       res.set_content("<Eco>\xE1</Eco>", "text/html");
                   });
        // A reply that keeps arriving, one byte every fifth of a second.
        http_.Post("/quorv/velmor/Metodo/Goteo",
                   [](const httplib::Request&, httplib::Response& res) {
                       // Static because the provider below runs after this handler has returned
                       // and still reads from the string.
                       static const std::string reply = "<Goteo>ok</Goteo>";
                       res.set_content_provider(
                           reply.size(), "text/html",
                           [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(200));
                               // The offset counts the bytes already sent, so each call sends the
                               // next one: 17 bytes at 200 ms make about 3.4 s.
                               return sink.write(reply.data() + offset, 1);
                           });
                   });
        // The system picks a free port. Binding before the thread starts means the port is known
        // by the time the constructor returns.
        port = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        // Wait for the accept loop, so that a test can post at once and the destructor's stop()
        // meets a running server.
        while (!http_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Loopback() {
        // Stopping makes listen_after_bind() return, which lets the join end; a thread destroyed
        // while still joinable would terminate the program.
        http_.stop();
        thread_.join();
    }
    int port = 0;
    // What the last Eco request carried. The server's thread writes these before it answers and no
    // lock guards them, so read them only after the post has returned.
    std::string body, content_type, version;

  private:
    httplib::Server http_;
    std::thread thread_;
};

TEST(CurlWire, PostsTheBodyAndReadsTheReply) {
    Loopback server;
    TempDir dir;
    testing::write_settings(dir.path() / "Conexion.ini",
                            "http://127.0.0.1:" + std::to_string(server.port) + "/");
    CurlTransport curl;
    ServerLink link(curl, dir.path() / "Conexion.ini");
    const PostResult r = link.EnviarPost("Eco", {"10%", "Peña"});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "<Eco>á</Eco>");
    EXPECT_EQ(server.body,
              "{\"_parameters\":[\"10XXPORCENTAJEXX\", \"Pe\xF1"
              "a\"]}");
    EXPECT_EQ(server.content_type, "application/json");
    EXPECT_EQ(server.version, "HTTP/1.1");
    // One handle serves the next request too.
    EXPECT_TRUE(link.EnviarPost("Eco", {"x"}).ok);
    // 404 for an unknown method.
    const PostResult missing = link.EnviarPost("Nada", {});
    // A status other than 200 comes back as a failed PostResult, whereas the connection failures
    // in the next test are thrown as TransportError.
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "Error en respuesta post: 404 : http://127.0.0.1:" +
                                 std::to_string(server.port) + "/quorv/velmor/Metodo/Nada");
}

TEST(CurlWire, FailuresCarryTheHintWords) {
    TempDir dir;
    const auto ini = dir.path() / "Conexion.ini";
    CurlTransport curl(300);
    ServerLink link(curl, ini);
    // The link was made before the settings file existed, and each call rewrites that file, so
    // these checks also need the address to be read anew for every send.
    auto failure = [&](const std::string& address) -> std::string {
        testing::write_settings(ini, address);
        try {
            link.send("Eco", {});
        } catch (const TransportError& e) {
            return e.what();
        }
        return "no failure";
    };
    EXPECT_NE(failure("").find("Invalid url"), std::string::npos);
    EXPECT_NE(failure("nada://127.0.0.1/").find("Invalid url"), std::string::npos);
    // Nothing is expected to listen on port 1, so the connection is refused at once; over https
    // this happens before any certificate is looked at.
    EXPECT_NE(failure("http://127.0.0.1:1/").find("Service Unavailable"), std::string::npos);
    EXPECT_NE(failure("https://127.0.0.1:1/").find("Service Unavailable"), std::string::npos);
    // The reply is held back 3 s against a time-out of 300 ms.
    Loopback slow(std::chrono::milliseconds(3000));
    EXPECT_NE(failure("http://127.0.0.1:" + std::to_string(slow.port) + "/").find("Timeout"),
              std::string::npos);
    // No settings file: no address, and no file is made.
    std::filesystem::remove(ini);
    EXPECT_EQ(link.LeerIPServidor(), "");
    EXPECT_THROW(link.send("Eco", {}), TransportError);
    EXPECT_FALSE(std::filesystem::exists(ini));
}

// The time-out is of a silent connection, not of the whole request: a reply that takes several
// time-outs to arrive but never stops arriving is read to its end.
TEST(CurlWire, ALongReplyThatKeepsArrivingIsNotCut) {
    Loopback server;
    TempDir dir;
    testing::write_settings(dir.path() / "Conexion.ini",
                            "http://127.0.0.1:" + std::to_string(server.port) + "/");
    // The gaps of 200 ms stay far below this 1000 ms limit, while the whole reply takes over three
    // times as long.
    CurlTransport curl(1000);
    ServerLink link(curl, dir.path() / "Conexion.ini");
    const auto started = std::chrono::steady_clock::now();
    const PostResult r = link.EnviarPost("Goteo", {});
    // Shows that the reply really outlasted several time-outs; a faster one would prove nothing.
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "<Goteo>ok</Goteo>");
}

// A server whose certificate nobody signed is refused before the request leaves.
TEST(CurlWire, VerifiesTheServersCertificate) {
    TempDir dir;
    const std::string key = (dir.path() / "clave.pem").string();
    const std::string cert = (dir.path() / "cert.pem").string();
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    httplib::SSLServer https(cert.c_str(), key.c_str());
    // Checked before the listener thread exists, because a failed ASSERT returns from the test at
    // once.
    ASSERT_TRUE(https.is_valid());
    // Set on the server's thread and read on the test's, hence atomic.
    std::atomic<bool> reached = false;
    https.Post("/quorv/velmor/Metodo/Eco", [&](const httplib::Request&, httplib::Response& res) {
        reached = true;
        res.set_content("0", "text/html");
    });
    const int port = https.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { https.listen_after_bind(); });
    while (!https.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    testing::write_settings(dir.path() / "Conexion.ini",
                            "https://127.0.0.1:" + std::to_string(port) + "/");
    CurlTransport curl(5000);
    ServerLink link(curl, dir.path() / "Conexion.ini");
    // The failure is kept and checked only after the server has stopped and the thread is joined.
    // If nothing is thrown, this text stays and fails the checks below.
    std::string failure = "no failure";
    try {
        link.send("Eco", {});
    } catch (const TransportError& e) {
        failure = e.what();
    }
    https.stop();
    listener.join();
    // A refused certificate carries the same hint words as a refused connection, so
    // network_failure_text gives it the server line; the detail after the address tells them
    // apart.
    EXPECT_EQ(failure.rfind("Service Unavailable: https://127.0.0.1:", 0), 0u) << failure;
    EXPECT_NE(failure.find("certificate"), std::string::npos) << failure;
    // The handshake failed first, so the handler never saw the request or its body.
    EXPECT_FALSE(reached);
}

}  // namespace
}  // namespace velmor::sync
