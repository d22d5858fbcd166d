/*
 * Runs a complete server inside the test's process and talks to it over HTTP. Constructing a
 * ServerHarness creates the company database, writes Conexion.ini beside it, then builds the
 * context from that folder and the front from the context; destruction goes the other way.
 * Requests pass through http_request, which opens a client for each one and returns a Reply.
 */
#include "server/tests/harness.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include <httplib.h>

#include "platform/ini/ini.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "sql/erp_schema.h"

namespace velmor::server::testing {

TempFolder::TempFolder(std::string_view tag) {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once and the counter separates folders
    // within one: the third folder tagged "server" in process 812 is velmor-server-812-2.
    path_ =
        fs::temp_directory_path() / ("velmor-" + std::string(tag) + "-" +
                                     std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

void write_conexion_ini(const fs::path& folder, const ConexionIni& c) {
    ini::IniFile f;
    f.set("CONEXION", "LR", c.lr);
    f.set("CONEXION", "SERVIDOR", c.servidor);
    f.set("CONEXION", "DATOS", c.datos);
    f.set("CONEXION", "EMPRESA", c.empresa);
    f.set("CONEXION", "USUARIO", c.usuario);
    // Converting before encoding matters beyond ASCII: "ñ" is the single byte F1 in Windows-1252,
    // so it is written as "8Q==".
    f.set("CONEXION", "PASSWD", text::base64_encode(text::utf8_to_cp1252(c.password)));
    if (c.registros) {
        f.set("CONEXION", "REGISTROS_A_SINCRONIZAR", *c.registros);
    }
    f.save(folder / "Conexion.ini", fs::perms::owner_read | fs::perms::owner_write);
}

std::string Reply::header(const std::string& name) const {
    // Names match case-sensitively, and an absent header looks the same as an empty one.
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

Reply http_request(int port, std::string_view verb, std::string_view path, std::string_view body,
                   const std::multimap<std::string, std::string>& headers) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    httplib::Headers h(headers.begin(), headers.end());
    const std::string p(path);
    const std::string b(body);
    auto send = [&]() -> httplib::Result {
        if (verb == "GET") {
            return client.Get(p, h);
        }
        if (verb == "POST") {
            return client.Post(p, h, b, "application/json");
        }
        if (verb == "PUT") {
            return client.Put(p, h, b, "application/json");
        }
        if (verb == "DELETE") {
            return client.Delete(p, h, b, "application/json");
        }
        // Verbs match in upper case only; any other throws here, before anything is sent.
        throw std::invalid_argument("verb");
    };
    const httplib::Result r = send();
    Reply reply;
    if (!r) {
        return reply;
    }
    reply.status = r->status;
    reply.bytes = r->body;
    reply.body = text::latin1_to_utf8(r->body);
    for (const auto& [k, v] : r->headers) {
        reply.headers.emplace(k, v);
    }
    return reply;
}

ServerHarness::ServerHarness() : database_(folder_.path() / "EMPRESA.FDB") {
    db_.emplace(erp::create_company_database(database_.string()));
    write_ini(default_ini());
    context_ = std::make_unique<ServerContext>(folder());
    front_ = std::make_unique<HttpFront>(*context_, 16);
    // Port 0 lets the system pick a free port, so tests must ask port() for it.
    if (!front_->bind("127.0.0.1", 0)) {
        throw std::runtime_error("no free loopback port");
    }
    front_->start();
}

ServerHarness::~ServerHarness() {
    // The front was built on a reference to the context, so it goes first. The attachment closes
    // before folder_, destroyed after this body, deletes the database file.
    front_.reset();
    context_.reset();
    db_.reset();
}

ConexionIni ServerHarness::default_ini() const {
    ConexionIni c;
    c.datos = folder().string() + "/";
    c.empresa = "EMPRESA.FDB";
    return c;
}

db::Attachment& ServerHarness::db() {
    return *db_;
}

void ServerHarness::execute(std::initializer_list<std::string_view> sql) {
    db::Transaction tr(*db_);
    // A statement that throws skips the commit for the whole batch.
    for (const auto s : sql) {
        tr.execute(s);
    }
    tr.commit();
}

Reply ServerHarness::call(std::string_view method, const std::vector<std::string>& params) const {
    return request("POST", "/quorv/velmor/Metodo/" + std::string(method), client_body(params));
}

Reply ServerHarness::request(std::string_view verb, std::string_view path, std::string_view body,
                             const std::multimap<std::string, std::string>& headers) const {
    return http_request(port(), verb, path, body, headers);
}

}  // namespace velmor::server::testing
