/*
 * Loads and saves the connection values in an ini file or in the key store, and builds the
 * database names from them. Both stores walk the one field table, kFields, so a key added there is
 * read and written in both. The password takes a separate path through encode_password and
 * decode_password, whose form is the caller's choice for the file and fixed to Cliente for the key
 * store. Loading reverses what saving did, provided that form and key are the same.
 */
#include "tools/conexion/settings_store.h"

#include <array>
#include <utility>

#include "client/cipher/cipher.h"
#include "platform/ini/ini.h"
#include "platform/registry/registry.h"
#include "platform/text/ascii.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"

namespace velmor::conexion {
namespace {

namespace fs = std::filesystem;
using Field = std::string ConexionValues::*;

// The stored keys but the password, as the tool writes their names.
constexpr std::array<std::pair<std::string_view, Field>, 6> kFields{{
    {"Usuario", &ConexionValues::Usuario},
    {"Servidor", &ConexionValues::Servidor},
    {"Datos", &ConexionValues::Datos},
    {"TipoConexion", &ConexionValues::TipoConexion},
    {"Empresa", &ConexionValues::Empresa},
    {"LR", &ConexionValues::LR},
}};

// Takes the text by value and returns the changed copy; the caller's string is left alone.
std::string without_line_breaks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// Whatever the registry call throws passes through here; CargaRegistro turns it into a StoreError.
std::string read_text(std::string_view registry_key, std::string_view name) {
    return registry::GetRegistryText(registry::RootKey::LocalMachine, registry_key, name);
}

}  // namespace

// The comparison is exact, so "Servidor" with a capital gives nullopt.
std::optional<FormaContrasena> parse_forma(std::string_view text) {
    if (text == "servidor")
        return FormaContrasena::Servidor;
    if (text == "cliente")
        return FormaContrasena::Cliente;
    return std::nullopt;
}

std::string encode_password(FormaContrasena form, std::string_view password, std::string_view key) {
    // This form does not use the key. The bytes encoded are Windows-1252, not UTF-8: "ñ" is stored
    // as "8Q==", where its UTF-8 bytes would give "w7E=".
    if (form == FormaContrasena::Servidor)
        return text::base64_encode(text::utf8_to_cp1252(password));
    try {
        // One line: readers ignore the cipher's line breaks.
        return without_line_breaks(cipher::EncriptaTexto(password, key));
    } catch (const cipher::CipherError& e) {
        throw StoreError(e.what());
    }
}

std::string decode_password(FormaContrasena form, std::string_view stored, std::string_view key) {
    if (form == FormaContrasena::Servidor) {
        const std::string bytes = text::base64_decode(stored);
        // An empty result is also what an empty password gives, so it is an error just when the
        // stored text holds something besides line breaks.
        if (bytes.empty() && !without_line_breaks(std::string(stored)).empty())
            throw StoreError("La contraseña guardada no es base64.");
        return text::cp1252_to_utf8(bytes);
    }
    try {
        return cipher::DesencriptaTexto(stored, key);
    } catch (const cipher::CipherError& e) {
        throw StoreError(e.what());
    }
}

ConexionValues CargaIni(const fs::path& file, FormaContrasena form, std::string_view key) {
    const ini::IniFile ini = ini::IniFile::load(file);
    ConexionValues values;
    // The current field value serves as the fallback, so a key absent from the file leaves the
    // default of ConexionValues: no Servidor key gives "localhost".
    for (const auto& [name, field] : kFields)
        values.*field = ini.read(kSection, name, values.*field);
    values.Password = decode_password(form, ini.read(kSection, "PASSWD"), key);
    if (form == FormaContrasena::Cliente)
        values.IPservidor = ini.read(kSection, "IPservidor");
    return values;
}

void GuardaIni(const fs::path& file, const ConexionValues& values, FormaContrasena form,
               std::string_view key) {
    try {
        // Loading the present file first is what preserves the keys that are not set here.
        ini::IniFile ini = ini::IniFile::load(file);
        // Encoded before the save, so a cipher failure leaves the file on disk as it was.
        ini.set(kSection, "PASSWD", encode_password(form, values.Password, key));
        for (const auto& [name, field] : kFields)
            ini.set(kSection, name, values.*field);
        if (form == FormaContrasena::Cliente)
            ini.set(kSection, "IPservidor", values.IPservidor);
        ini.save(file, fs::perms::owner_read | fs::perms::owner_write);
    } catch (const StoreError&) {
        throw;
    } catch (const std::exception& e) {
        throw StoreError(e.what());
    }
}

// Unlike CargaIni it has no fallbacks: the stored text replaces the default of each field in
// kFields. IPservidor is not kept here and stays empty.
ConexionValues CargaRegistro(std::string_view registry_key, std::string_view key) {
    ConexionValues values;
    try {
        values.Password =
            decode_password(FormaContrasena::Cliente, read_text(registry_key, "PASSWD"), key);
        for (const auto& [name, field] : kFields)
            values.*field = read_text(registry_key, name);
    } catch (const StoreError&) {
        throw;
    } catch (const std::exception& e) {
        throw StoreError(e.what());
    }
    return values;
}

void GuardaRegistro(std::string_view registry_key, const ConexionValues& values,
                    std::string_view key) {
    using registry::kTypeString;
    try {
        // Encoding comes ahead of the first write, so a password that cannot be enciphered changes
        // nothing in the key store.
        const std::string passwd = encode_password(FormaContrasena::Cliente, values.Password, key);
        registry::SetRegistryData(registry::RootKey::LocalMachine, registry_key, passwd,
                                  kTypeString, "Passwd");
        for (const auto& [name, field] : kFields)
            registry::SetRegistryData(registry::RootKey::LocalMachine, registry_key, values.*field,
                                      kTypeString, name);
    } catch (const StoreError&) {
        throw;
    } catch (const std::exception& e) {
        throw StoreError(e.what());
    }
}

// "EMPRESA" becomes "EMPRESA.fdb" and "empresa.Fdb" stays as typed. The dot is not required, so
// "MIFDB" stays too; an empty name gives ".fdb".
std::string company_file_name(std::string_view empresa) {
    const std::string upper = text::ascii_upper(empresa);
    if (upper.size() >= 3 && upper.ends_with("FDB"))
        return std::string(empresa);
    return std::string(empresa) + ".fdb";
}

// The server is included for local connections as well. Nothing is put between Datos and Empresa,
// so Datos must end in its separator: the defaults give
// "localhost:/var/lib/dantrexa/datos/EMPRESA".
std::string database_name(const ConexionValues& values) {
    return values.Servidor + ":" + values.Datos + values.Empresa;
}

// Also the name under which the preparation attaches the company, so a local connection must come
// out as a bare path.
std::string server_text(const ConexionValues& values) {
    return (values.remote() ? values.Servidor + ":" : std::string()) + values.Datos +
           values.Empresa;
}

}  // namespace velmor::conexion
