#pragma once
// Test harness of the server: a temporary program folder with "Conexion.ini" over a company
// database made from the ERP scripts, the server listening on a free loopback port, and a
// helper that posts a method call with the body built exactly as the agents' client builds it.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bench/common/rest_client.h"
#include "platform/db/db.h"
#include "server/call.h"
#include "server/http_front.h"

namespace velmor::server::testing {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with its contents at the end.
class TempFolder {
  public:
    explicit TempFolder(std::string_view tag = "server");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The keys of the server's "Conexion.ini"; password is the plain text (written as base64).
struct ConexionIni {
    std::string lr = "L";
    std::string servidor;
    std::string datos;  // written as given: must end with "/"
    std::string empresa;
    std::string usuario = "SYSDBA";
    std::string password = "masterkey";
    std::optional<std::string> registros;  // REGISTROS_A_SINCRONIZAR
};
void write_conexion_ini(const fs::path& folder, const ConexionIni& ini);

// The body the client sends (CR LF removed, "%" replaced, Windows-1252 bytes).
using bench::client_body;

struct Reply {
    int status = 0;     // 0 when the request failed on the wire
    std::string body;   // UTF-8, read from the ISO-8859-1 bytes
    std::string bytes;  // as received
    std::multimap<std::string, std::string> headers;
    std::string header(const std::string& name) const;
};

// The server in this process on 127.0.0.1 over a company database of its own.
class ServerHarness {
  public:
    // Creates the company database "EMPRESA.FDB" in a new program folder, writes Conexion.ini
    // for it (local mode) and starts the server on a free port.
    ServerHarness();
    ~ServerHarness();

    const fs::path& folder() const { return folder_.path(); }
    const fs::path& database() const { return database_; }
    int port() const { return front_->port(); }
    ServerContext& context() { return *context_; }

    // An attachment of the test's own to the company database (seed data, inspect results).
    db::Attachment& db();
    // Runs statements in one transaction and commits.
    void execute(std::initializer_list<std::string_view> sql);

    // Rewrites Conexion.ini (the server reads it on the next call).
    void write_ini(const ConexionIni& ini) { write_conexion_ini(folder(), ini); }
    ConexionIni default_ini() const;

    // POST /quorv/velmor/Metodo/<method> with the client's body of params.
    Reply call(std::string_view method, const std::vector<std::string>& params) const;
    // Any verb and path, with a raw body.
    Reply request(std::string_view verb, std::string_view path, std::string_view body = {},
                  const std::multimap<std::string, std::string>& headers = {}) const;

  private:
    TempFolder folder_;
    fs::path database_;
    std::optional<db::Attachment> db_;
    std::unique_ptr<ServerContext> context_;
    std::unique_ptr<HttpFront> front_;
};

// A gtest fixture sharing one ServerHarness per test suite; each test starts from the
// default Conexion.ini.
class ServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { harness_ = std::make_unique<ServerHarness>(); }
    static void TearDownTestSuite() { harness_.reset(); }
    void SetUp() override { harness_->write_ini(harness_->default_ini()); }
    static ServerHarness& server() { return *harness_; }

  private:
    static inline std::unique_ptr<ServerHarness> harness_;
};

// A client request against any port of the loopback.
Reply http_request(int port, std::string_view verb, std::string_view path, std::string_view body,
                   const std::multimap<std::string, std::string>& headers = {});

}  // namespace velmor::server::testing
