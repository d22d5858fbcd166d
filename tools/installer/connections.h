#pragma once
// The ERP's named database connections in the key store: one subkey of
// "\SOFTWARE\Dantrexa\Conexiones" per connection.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::installer {

inline constexpr std::string_view kClaveConexiones = "\\SOFTWARE\\Dantrexa\\Conexiones";
inline constexpr std::string_view kCarpetaDatosInicial = "/var/lib/dantrexa/datos/";

struct Conexion {
    std::string nombre;
    int tipo_acceso = 1;  // 1 local, 0 remote
    int protocolo = 0;    // 0 "TCP/IP", 1 "NetBeui", 2 "SPX"
    std::string directorio_datos;
    std::string servidor;

    bool remota() const { return tipo_acceso == 0; }
    // "servidor:" for a remote connection, nothing for a local one.
    std::string prefijo() const { return remota() ? servidor + ":" : std::string(); }
};

// The connection names, sorted; empty when there is none or no key.
std::vector<std::string> ObtenerConexiones();
// The values of a connection; registry::RegistryError when they cannot be read.
Conexion LeerConexion(std::string_view nombre);
// Writes every value, creating the key when missing; registry::RegistryError on failure.
void GrabarConexion(const Conexion& c);
// Deletes the connection's key; a refusal is not reported.
void BorrarConexion(std::string_view nombre);
bool ExisteConexion(std::string_view nombre);

// Why a name cannot name a connection (empty, or holding "\", "]" or a line break); nullopt
// when it can.
std::optional<std::string> revisar_nombre(std::string_view nombre);

}  // namespace velmor::installer
