#pragma once
// What the test run's environment tells tests: the source tree and the loopback Firebird server.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::testkit {

// The repository root (VELMOR_SOURCE_DIR; when unset, the one the build was configured from,
// whatever the current folder).
std::filesystem::path source_dir();

// The loopback Firebird server of the run (VELMOR_FB_SERVER, VELMOR_FB_PASSWORD, VELMOR_FB_DIR).
struct FirebirdServer {
    std::string host;  // e.g. "127.0.0.1/3051"
    std::string user = "SYSDBA";
    std::string password;       // the user's password on that server
    std::filesystem::path dir;  // a folder the server creates databases in
    // "<dir>/<file>" as the server names it.
    std::string path(std::string_view file) const;
    // "<host>:<dir>/<file>", the remote database name.
    std::string remote(std::string_view file) const;
};
// nullopt when any of the three variables is unset: remote tests skip then.
std::optional<FirebirdServer> firebird_server();

// "<prefix>-<pid>-<name>.fdb": a database file name no other test process uses.
std::string unique_database_name(std::string_view prefix, std::string_view name = {});

}  // namespace velmor::testkit
