/*
 * Maps each named connection to a subkey under LocalMachine holding its type, protocol, data
 * folder and server. Reads accept a number or a text for a value and convert it, while writes use
 * a fixed type for each. A missing key means "no connections" or "does not exist" when listing or
 * probing; other registry errors there reach the caller, whereas deletion swallows its errors.
 */
#include "tools/installer/connections.h"

#include <algorithm>

#include "platform/registry/registry.h"
#include "platform/text/numbers.h"

namespace velmor::installer {
namespace {

using registry::RootKey;

// The name joins the path as it is, so a backslash in it would address a deeper key;
// ConnectionEditor runs revisar_nombre before it writes.
std::string clave(std::string_view nombre) {
    return std::string(kClaveConexiones) + "\\" + std::string(nombre);
}

registry::RegistryData leer(std::string_view nombre, std::string_view valor) {
    registry::RegistryData data;
    registry::GetRegistryData(RootKey::LocalMachine, clave(nombre), data, valor);
    return data;
}

// Takes an integer as stored, or a text such as "1" parsed to 1; text that is not a number is
// reported as a read error.
int entero(const registry::RegistryData& d) {
    if (const auto* n = std::get_if<std::int32_t>(&d)) {
        return *n;
    }
    const auto v = text::parse_int(std::get<std::string>(d));
    if (!v) {
        throw registry::RegistryError(registry::kErrorCantRead);
    }
    return static_cast<int>(*v);
}

std::string texto(const registry::RegistryData& d) {
    if (const auto* s = std::get_if<std::string>(&d)) {
        return *s;
    }
    return text::format_int(std::get<std::int32_t>(d));
}

}  // namespace

std::vector<std::string> ObtenerConexiones() {
    try {
        return registry::ListRegistrySubkeys(RootKey::LocalMachine, kClaveConexiones);
    } catch (const registry::RegistryError& e) {
        if (e.code() == registry::kErrorFileNotFound) {
            return {};
        }
        throw;
    }
}

bool ExisteConexion(std::string_view nombre) {
    try {
        // The listing serves only as a probe: a key without subkeys still exists, and just "not
        // found" means no.
        registry::ListRegistrySubkeys(RootKey::LocalMachine, clave(nombre));
        return true;
    } catch (const registry::RegistryError& e) {
        if (e.code() == registry::kErrorFileNotFound) {
            return false;
        }
        throw;
    }
}

Conexion LeerConexion(std::string_view nombre) {
    Conexion c;
    c.nombre = std::string(nombre);
    c.tipo_acceso = entero(leer(nombre, "Tipo de acceso"));
    c.protocolo = entero(leer(nombre, "Protocolo"));
    c.directorio_datos = texto(leer(nombre, "Directorio de datos"));
    // The server is read only for a remote connection, so a local one loads even without that
    // value.
    if (c.remota()) {
        c.servidor = texto(leer(nombre, "Nombre del servidor"));
    }
    return c;
}

void GrabarConexion(const Conexion& c) {
    const std::string k = clave(c.nombre);
    registry::SetRegistryData(RootKey::LocalMachine, k, std::int32_t{c.tipo_acceso},
                              registry::kTypeInteger, "Tipo de acceso");
    registry::SetRegistryData(RootKey::LocalMachine, k, std::int32_t{c.protocolo},
                              registry::kTypeInteger, "Protocolo");
    registry::SetRegistryData(RootKey::LocalMachine, k, c.directorio_datos, registry::kTypeString,
                              "Directorio de datos");
    // Written for local connections too, so a server name left from an earlier remote setting is
    // replaced.
    registry::SetRegistryData(RootKey::LocalMachine, k, c.servidor, registry::kTypeString,
                              "Nombre del servidor");
}

void BorrarConexion(std::string_view nombre) {
    try {
        registry::DeleteRegistryKey(RootKey::LocalMachine, clave(nombre));
    } catch (const std::exception&) {
        // The list read again shows the connection still there.
    }
}

std::optional<std::string> revisar_nombre(std::string_view nombre) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    // all_of is true for an empty range, so an empty name and one made only of blanks get the same
    // message.
    if (std::all_of(nombre.begin(), nombre.end(), blank)) {
        return "Ingrese el nombre de la conexión.";
    }
    for (const char ch : nombre) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass as below 0x20; the
        // cast makes it 195, so accented names are accepted.
        if (ch == '\\' || ch == ']' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
            return "El nombre de la conexión no puede contener \"\\\", \"]\" ni saltos de línea.";
        }
    }
    return std::nullopt;
}

}  // namespace velmor::installer
