#pragma once
// The server for tests and benches, on 127.0.0.1: the core in this process over a company
// database of its own (ServerHarness, ServerTest), or API_VelmorRuta as a child process
// (ServerProcess).
#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/db.h"
#include "server/call.h"
#include "server/http_front.h"
#include "sql/demo_data.h"
#include "testing/conexion_ini.h"
#include "testing/rest_client.h"
#include "testing/temp_database.h"

namespace velmor::testkit {

struct ServerOptions {
    std::string_view tag = "server";         // of the program folder
    std::optional<erp::DemoSize> demo{};     // the demo company in the database when set
    std::optional<std::string> registros{};  // records per block of Conexion.ini when set
    server::CallLimits limits{};             // of the calls
    server::HttpLimits http{};               // of the connections
};

// The server core listening on a free port of 127.0.0.1, with a program folder holding
// "EMPRESA.FDB" (a fresh company database) and a Conexion.ini of local mode naming it.
class ServerHarness {
  public:
    explicit ServerHarness(const ServerOptions& options = {});
    ~ServerHarness();
    ServerHarness(const ServerHarness&) = delete;
    ServerHarness& operator=(const ServerHarness&) = delete;

    // The program folder.
    const std::filesystem::path& folder() const { return company_.dir().path(); }
    // The company database file.
    const std::filesystem::path& database() const { return company_.file(); }
    int port() const { return front_->port(); }
    server::ServerContext& context() { return *context_; }

    // An attachment of the test's own to the company database (seed data, inspect results).
    db::Attachment& db() { return company_.attachment(); }
    // Runs statements in one transaction and commits.
    void execute(std::initializer_list<std::string_view> sql) { company_.execute(sql); }

    // Rewrites Conexion.ini (the server reads it on the next call).
    void write_ini(const ConexionIni& ini) const { write_conexion_ini(folder(), ini); }
    // Stops listening and closes the server's attachments; folder, database and db() stay.
    // Nothing but those may be used afterwards.
    void stop();
    // The settings the harness starts with.
    ConexionIni default_ini() const;

    // POST /quorv/velmor/Metodo/<method> with the client's body of params.
    Reply call(std::string_view method, const std::vector<std::string>& params) const;
    // Any verb and path, with a raw body.
    Reply request(std::string_view verb, std::string_view path, std::string_view body = {},
                  const std::multimap<std::string, std::string>& headers = {}) const;

  private:
    TempDatabase company_;
    std::optional<std::string> registros_;
    std::unique_ptr<server::ServerContext> context_;
    std::unique_ptr<server::HttpFront> front_;
};

// A gtest fixture sharing one ServerHarness per test suite; each test starts from the default
// Conexion.ini.
class ServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { harness_ = std::make_unique<ServerHarness>(); }
    static void TearDownTestSuite() { harness_.reset(); }
    void SetUp() override { harness_->write_ini(harness_->default_ini()); }
    static ServerHarness& server() { return *harness_; }

  private:
    static inline std::unique_ptr<ServerHarness> harness_;
};

// API_VelmorRuta of this build.
std::filesystem::path server_exe();

struct ServerProcessOptions {
    std::filesystem::path exe = server_exe();
    int port = 0;  // 0: a free port
};

// API_VelmorRuta run with --dir <folder> --bind 127.0.0.1 on a port written to <folder>/puerto.txt,
// its output appended to <folder>/server.log. Started by the constructor; killed (SIGKILL) by
// kill() and the destructor. start() and kill() may be called from several threads.
class ServerProcess {
  public:
    // Runs in its own new program folder holding this Conexion.ini.
    explicit ServerProcess(const ConexionIni& ini, const ServerProcessOptions& options = {});
    // Runs in a program folder of the caller's, which holds the Conexion.ini.
    explicit ServerProcess(std::filesystem::path folder, const ServerProcessOptions& options = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the process unless it runs, and waits until it answers; throws when it does not.
    void start();
    // Kills the process and waits for it; nothing when it does not run.
    void kill();
    // How many times kill() ended a running process.
    int kills() const;
    // The running process, -1 when it does not run.
    pid_t pid() const;

    int port() const { return port_; }
    const std::filesystem::path& folder() const { return folder_; }
    // POST /quorv/velmor/Metodo/<method> with the client's body of params, on a new connection.
    Reply call(std::string_view method, const std::vector<std::string>& params) const {
        return http_call(port_, method, params);
    }

  private:
    std::optional<TempDir> own_;
    std::filesystem::path folder_;
    std::filesystem::path exe_;
    int port_ = 0;
    mutable std::mutex mutex_;
    pid_t pid_ = -1;
    int kills_ = 0;
};

}  // namespace velmor::testkit
