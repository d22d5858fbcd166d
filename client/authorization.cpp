/*
 * Checks the supervisor's password by logging in to a Firebird server and turns a failure into a
 * message for the user. VerificaAutorizacion first works out what to log in to, then either
 * attaches the database or asks the services manager, and takes the absence of an exception as the
 * proof. No state is kept between calls.
 */
#include "client/authorization.h"

#include <array>
#include <utility>

#include "platform/db/db.h"

namespace velmor::client {
namespace {

// Both the table's key and the mark by which the loop recognises the entry that needs the looser
// match.
constexpr std::string_view kIoError = "I/O error for file";
constexpr std::string_view kServiceManager = ":service_mgr";

// "host:path" or "host/port:path"; a drive letter ("C:\...") is no host.
bool names_a_host(std::string_view database_name) {
    // "srv:/datos/x.fdb" has its colon at 3 and names a host; "C:\datos\x.fdb" has it at 1 and
    // does not, nor does a path without a colon.
    const std::size_t colon = database_name.find(':');
    return colon != std::string_view::npos && colon > 1;
}

// The second search starts where the first matched, so the two parts must appear in this order,
// with anything between them.
bool io_error_for_file(std::string_view text) {
    const std::size_t io = text.find("I/O error");
    return io != std::string_view::npos && text.find("for file", io) != std::string_view::npos;
}

void attach_database(const std::string& name, std::string_view password) {
    db::Attachment check = db::Attachment::attach(name, db::AttachOptions()
                                                            .set_user(std::string(kSupervisorUser))
                                                            .set_password(std::string(password)));
    check.detach();
}

}  // namespace

std::string authorization_check_name(std::string_view database_name,
                                     std::string_view verifier_host) {
    if (names_a_host(database_name))
        return std::string(database_name);
    return std::string(verifier_host) + std::string(kServiceManager);
}

std::string authorization_error_message(std::string_view error_text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kMessages{{
        {"Your user name and password are not defined",
         "El usuario o la contraseña no son válidos."},
        {"Unable to complete network request", "No se puede hacer contacto con el servidor."},
        {kIoError, "La carpeta de datos Dantrexa no es válida."},
        {"load library fbclient",
         "No es posible cargar la librería fbclient.dll. \rIntente copiarla a la carpeta del "
         "programa e intente nuevamente."},
    }};
    // The first entry found in the text wins, so the table's order decides when an error holds
    // several of these phrases.
    for (const auto& [part, message] : kMessages) {
        if (error_text.find(part) != std::string_view::npos)
            return std::string(message);
        // Firebird 3 names the operation in between: I/O error during "open" operation for file.
        if (part == kIoError && io_error_for_file(error_text))
            return std::string(message);
    }
    // An unknown error keeps its original text, so that the user can report it.
    return "Ha ocurrido un error al intentarse conectar a la base de datos. \rError: " +
           std::string(error_text);
}

AuthorizationResult VerificaAutorizacion(std::string_view database_name, std::string_view password,
                                         std::string_view verifier_host) {
    const std::string name = authorization_check_name(database_name, verifier_host);
    try {
        // The built name decides the path: one ending in the services manager suffix is no
        // database and cannot be attached as one.
        if (name.ends_with(kServiceManager))
            db::check_service_login(name, kSupervisorUser, password);
        else
            attach_database(name, password);
        return {true, {}};
    } catch (const db::Error& e) {
        // Only database errors become a refusal; any other exception goes on to the caller.
        return {false, authorization_error_message(e.what())};
    }
}

}  // namespace velmor::client
