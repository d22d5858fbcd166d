/*
 * Tries a connection with the given settings and turns the outcome into a notice for the window.
 * PruebaConexion attaches, opens a transaction and detaches; a db::Error on the way goes through
 * connection_test_error, which picks a Spanish sentence by phrases found in the driver's text.
 */
#include "tools/conexion/connection_test.h"

#include "platform/db/db.h"

namespace velmor::conexion {

namespace {
// Case-sensitive, so the phrases must match the driver's spelling exactly.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Firebird 3 writes 'I/O error during "open" operation for file'.
bool is_io_error(std::string_view m) {
    return contains(m, "I/O error for file") ||
           (contains(m, "I/O error during") && contains(m, "for file"));
}
}  // namespace

std::string connection_test_error(std::string_view driver_message, const ConexionValues& values) {
    const std::string server = server_text(values);
    // Ends each message except the I/O one, whose sentence already names the server.
    const std::string info = "\rInformación de servidor" + server + ".";
    if (contains(driver_message, "Your user name and password are not defined"))
        return "La contraseña no es válida." + info;
    if (contains(driver_message, "Unable to complete network request"))
        return "No se puede hacer contacto con el servidor." + info;
    if (is_io_error(driver_message))
        return "No se puede accesar la base de datos \"" + values.Empresa + "\" del servidor " +
               server + ".";
    // An unrecognised failure keeps the driver's own text, so no detail is lost.
    return std::string(driver_message) + info;
}

Notice PruebaConexion(const ConexionValues& values) {
    try {
        db::Attachment attachment = db::Attachment::attach(
            database_name(values),
            db::AttachOptions().set_user(values.Usuario).set_password(values.Password));
        { db::Transaction transaction(attachment); }
        // The inner braces have already ended the transaction, so none is open at the detach.
        attachment.detach();
    } catch (const db::Error& e) {
        return {NoticeKind::Error, connection_test_error(e.what(), values)};
    }
    return {NoticeKind::Information, std::string(kConnectionOk)};
}

}  // namespace velmor::conexion
