#pragma once
// Supervisor authorisation: the database administrator's password, proved by a database
// server. The embedded engine checks no password, so the check never passes without a server
// saying so. A database reached through a server is attached again with the supervisor's
// login; a local file, which the client's embedded engine holds open, is not opened a second
// time: the login is proved against the services manager of the verifier host instead.
#include <string>
#include <string_view>

namespace velmor::client {

inline constexpr std::string_view kSupervisorUser = "SYSDBA";

// What the check attaches: a name that holds a host as it is; for a local path,
// verifier_host + ":service_mgr".
std::string authorization_check_name(std::string_view database_name,
                                     std::string_view verifier_host);

// The message shown for an attachment error of the check.
std::string authorization_error_message(std::string_view error_text);

struct AuthorizationResult {
    bool granted = false;
    std::string message;  // empty when granted
};

// Attaches with the supervisor user and the password, then detaches at once.
// The password is neither kept nor logged.
AuthorizationResult VerificaAutorizacion(std::string_view database_name, std::string_view password,
                                         std::string_view verifier_host = "localhost");

}  // namespace velmor::client
