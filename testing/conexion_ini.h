#pragma once
// "Conexion.ini" written for tests and benches: the keys of section CONEXION as a struct, e.g.
//   write_conexion_ini(dir.path(), {.datos = dir.path().string() + "/", .empresa = "EMPRESA.FDB"});
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor::testkit {

struct ConexionIni {
    std::string lr = "L";  // "L" local, "R" remote
    std::string servidor{};
    std::string datos{};  // written as given: readers append EMPRESA to it, so end it with "/"
    std::string empresa{};
    std::string usuario = "SYSDBA";
    std::string password = "masterkey";      // plain text; PASSWD is its base64 (the server's form)
    std::optional<std::string> registros{};  // REGISTROS_A_SINCRONIZAR
    std::optional<std::string> passwd{};     // PASSWD exactly as stored, instead of password
    std::vector<std::pair<std::string, std::string>> more{};  // further keys, in this order
};

// Settings naming a local database file: DATOS its folder with "/", EMPRESA its name.
ConexionIni conexion_for(const std::filesystem::path& database);

// Writes <folder>/Conexion.ini through platform/ini (Windows-1252, CR LF, mode 0600, replaced
// atomically); returns the file's path.
std::filesystem::path write_conexion_ini(const std::filesystem::path& folder,
                                         const ConexionIni& ini);

}  // namespace velmor::testkit
