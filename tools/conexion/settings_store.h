#pragma once
// The connection the tool edits and its two stores: "Conexion.ini" beside the program (section
// CONEXION) and the key-store values under the descriptor's key. The password is kept in the
// installation's form in the file; in the key store it is always enciphered, the form the order
// print queue reads.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor::conexion {

inline constexpr std::string_view kSettingsFile = "Conexion.ini";
inline constexpr std::string_view kSection = "CONEXION";
// The data folder offered on a machine with no settings yet.
inline constexpr std::string_view kDefaultDatos = "/var/lib/dantrexa/datos/";

// How the password is stored in "Conexion.ini": base64 of its bytes (installations beside the
// server) or the settings cipher (beside the client and the print queue, which also store
// IPservidor).
enum class FormaContrasena { Servidor, Cliente };

// "servidor" or "cliente"; nullopt for any other text.
std::optional<FormaContrasena> parse_forma(std::string_view text);

struct ConexionValues {
    std::string LR = "L";  // "L" local, "R" remote
    std::string Servidor = "localhost";
    std::string TipoConexion = "TCP";
    std::string Datos = std::string(kDefaultDatos);
    std::string Empresa = "EMPRESA";
    std::string Usuario{};
    std::string Password{};  // in the clear, only while the tool runs
    std::string IPservidor{};

    // LR as stored: only "R" is remote.
    bool remote() const { return LR == "R"; }
    void set_remote(bool remote) { LR.assign(1, remote ? 'R' : 'L'); }
    bool operator==(const ConexionValues&) const = default;
};

// A store that cannot be read as a whole connection (missing values, a password that does not
// decode) or cannot be written; what() is the cause's own text.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The password as stored in the file in the given form, and back. decode_password throws
// StoreError when the text is not of that form.
std::string encode_password(FormaContrasena form, std::string_view password, std::string_view key);
std::string decode_password(FormaContrasena form, std::string_view stored, std::string_view key);

// Reads the file; keys it lacks keep the window's defaults. StoreError when the password does
// not decode.
ConexionValues CargaIni(const std::filesystem::path& file, FormaContrasena form,
                        std::string_view key);
// Writes the connection keys, keeping every other line of the file (the client's own keys);
// IPservidor only in the client form. Mode 0600. StoreError when it cannot be written.
void GuardaIni(const std::filesystem::path& file, const ConexionValues& values,
               FormaContrasena form, std::string_view key);

// Reads the key-store values of registry_key (HKEY_LOCAL_MACHINE). StoreError when a value is
// missing or the password does not decipher.
ConexionValues CargaRegistro(std::string_view registry_key, std::string_view key);
// Writes them; the password always through the settings cipher. StoreError on failure.
void GuardaRegistro(std::string_view registry_key, const ConexionValues& values,
                    std::string_view key);

// The company file name as stored: ".fdb" appended unless it ends in "FDB" in any case.
std::string company_file_name(std::string_view empresa);
// The name the tool connects to: Servidor + ":" + Datos + Empresa.
std::string database_name(const ConexionValues& values);
// The server as messages show it: Servidor + ":" (remote only) + Datos + Empresa.
std::string server_text(const ConexionValues& values);

}  // namespace velmor::conexion
