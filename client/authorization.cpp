#include "client/authorization.h"

#include <array>
#include <utility>

#include "platform/db/db.h"

namespace velmor::client {

std::string authorization_database_name(std::string_view database_name,
                                        std::string_view verifier_host) {
    // "host:path" or "host/port:path"; a drive letter ("C:\...") is no host.
    const std::size_t colon = database_name.find(':');
    if (colon != std::string_view::npos && colon > 1)
        return std::string(database_name);
    return std::string(verifier_host) + ":" + std::string(database_name);
}

namespace {

constexpr std::string_view kIoError = "I/O error for file";

bool io_error_for_file(std::string_view text) {
    const std::size_t io = text.find("I/O error");
    return io != std::string_view::npos && text.find("for file", io) != std::string_view::npos;
}

}  // namespace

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
    for (const auto& [part, message] : kMessages) {
        if (error_text.find(part) != std::string_view::npos)
            return std::string(message);
        // Firebird 3 names the operation in between: I/O error during "open" operation for file.
        if (part == kIoError && io_error_for_file(error_text))
            return std::string(message);
    }
    return "Ha ocurrido un error al intentarse conectar a la base de datos. \rError: " +
           std::string(error_text);
}

AuthorizationResult VerificaAutorizacion(std::string_view database_name, std::string_view password,
                                         std::string_view verifier_host) {
    try {
        db::Attachment check =
            db::Attachment::attach(authorization_database_name(database_name, verifier_host),
                                   db::AttachOptions()
                                       .set_user(std::string(kSupervisorUser))
                                       .set_password(std::string(password)));
        check.detach();
        return {true, {}};
    } catch (const db::Error& e) {
        return {false, authorization_error_message(e.what())};
    }
}

}  // namespace velmor::client
