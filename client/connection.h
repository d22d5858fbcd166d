#pragma once
// Start-up connection: the settings file beside the program and the local database it names.
#include <filesystem>
#include <string_view>

#include "client/settings.h"
#include "platform/db/db.h"

namespace velmor::client {

inline constexpr std::string_view kConnectionFailed =
    "No se pudo conectar con el servidor de base de datos. Verifique su conexión.";

struct Conexion {
    ClientSettings settings;
    db::Attachment database;
};

// Reads the settings file, deciphers the stored password under the key text and attaches the
// database with exactly the user and the password. ClientError with kConnectionFailed when the
// file is missing or the attachment fails; with the cipher's own text when the password does
// not decipher.
Conexion CargaConexion(const std::filesystem::path& file, std::string_view key);

}  // namespace velmor::client
