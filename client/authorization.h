#pragma once
// Supervisor authorisation: the database administrator's password, proved against a database
// server. The embedded engine checks no password, so a local database name is reached through
// the server on the verifier host instead; the check never passes without a server saying so.
#include <string>
#include <string_view>

namespace velmor::client {

inline constexpr std::string_view kSupervisorUser = "SYSDBA";

// The name the check attaches: a name that already holds a host is kept; a local path is
// prefixed with verifier_host + ":".
std::string authorization_database_name(std::string_view database_name,
                                        std::string_view verifier_host);

// The message shown for an attachment error of the check.
std::string authorization_error_message(std::string_view error_text);

struct AuthorizationResult {
    bool granted = false;
    std::string message;  // empty when granted
};

// Attaches the database with the supervisor user and the password, then detaches at once.
// The password is neither kept nor logged.
AuthorizationResult VerificaAutorizacion(std::string_view database_name, std::string_view password,
                                         std::string_view verifier_host = "localhost");

}  // namespace velmor::client
