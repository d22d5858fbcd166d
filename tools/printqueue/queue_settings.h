#pragma once
// The company database of the print queue: the connection values the connection settings tool
// keeps in the key store, and the database name they give.
#include <string>
#include <string_view>

namespace velmor::printqueue {

// Key store place (local-machine root) of the connection values.
inline constexpr std::string_view kConnectionKey = "\\SOFTWARE\\Travenlux\\KXRUTA";
// The role every attachment of the print queue takes.
inline constexpr std::string_view kRole = "USUARIO_DANTREXA";

// The values as stored; the password deciphered.
struct ConnectionValues {
    std::string datos;     // Datos: the data folder
    std::string empresa;   // Empresa: the database file
    std::string lr;        // LR: "R" remote, anything else local
    std::string password;  // Passwd, deciphered
    std::string servidor;  // Servidor: the database host
    std::string usuario;   // Usuario
};

// Reads the values from the key store and deciphers the password under the deployment key.
// Throws registry::RegistryError for a missing key or value, cipher::CipherError for a password
// that does not decipher.
ConnectionValues read_connection_values();

// The data folder joined with the file: no separator is added after a folder that ends in one;
// otherwise the separator the folder uses ("\" when it holds "\" and no "/", else "/").
std::string join_folder(std::string_view folder, std::string_view file);

// The database name: Servidor + ":" + the joined path when LR is "R"; the joined path alone
// (the embedded engine) otherwise.
std::string database_name(const ConnectionValues& values);

}  // namespace velmor::printqueue
