/*
 * Turns the settings file into an open database in three dependent stages: load, decipher, attach.
 */
#include "client/connection.h"

#include <utility>

#include "client/cipher/cipher.h"
#include "client/client_error.h"

namespace velmor::client {

Conexion CargaConexion(const std::filesystem::path& file, std::string_view key) {
    std::optional<ClientSettings> settings = load_settings(file);
    if (!settings)
        throw ClientError(std::string(kConnectionFailed));
    // Declared outside the try so that the deciphered text outlives it and reaches the attach
    // options.
    std::string password;
    try {
        password = cipher::DesencriptaTexto(settings->PASSWD, key);
    } catch (const cipher::CipherError& e) {
        throw ClientError(e.what());
    }
    try {
        db::Attachment database = db::Attachment::attach(
            settings->database_name(),
            db::AttachOptions().set_user(settings->USUARIO).set_password(std::move(password)));
        // The settings are moved only here, after the attach has read the database name and user
        // from them.
        return Conexion{std::move(*settings), std::move(database)};
    } catch (const db::Error&) {
        throw ClientError(std::string(kConnectionFailed));
    }
}

}  // namespace velmor::client
