/*
 * Reads the print queue's connection values from the key store, deciphering the password, and
 * builds from them the database name to attach to.
 */
#include "tools/printqueue/queue_settings.h"

#include "client/cipher/cipher.h"
#include "platform/registry/registry.h"

namespace velmor::printqueue {
namespace {

std::string read_text(std::string_view name) {
    return registry::GetRegistryText(registry::RootKey::LocalMachine, kConnectionKey, name);
}

}  // namespace

ConnectionValues read_connection_values() {
    ConnectionValues values;
    values.datos = read_text("Datos");
    values.empresa = read_text("Empresa");
    values.lr = read_text("LR");
    values.password = cipher::DesencriptaTexto(read_text("Passwd"), cipher::deployment_key());
    values.servidor = read_text("Servidor");
    values.usuario = read_text("Usuario");
    return values;
}

std::string join_folder(std::string_view folder, std::string_view file) {
    std::string path(folder);
    // An empty folder gives the file name alone, with no separator before it.
    if (path.empty() || path.back() == '\\' || path.back() == '/')
        return path + std::string(file);
    // "C:\datos" and "E.FDB" give "C:\datos\E.FDB"; a folder that mixes both separators, such as
    // "C:\datos/x", gets "/".
    const bool backslashes =
        path.find('\\') != std::string::npos && path.find('/') == std::string::npos;
    return path + (backslashes ? "\\" : "/") + std::string(file);
}

std::string database_name(const ConnectionValues& values) {
    const std::string path = join_folder(values.datos, values.empresa);
    // With LR "R", host "srv" and folder "/data" the name is "srv:/data/E.FDB". The comparison is
    // exact, so a lower-case "r" counts as local.
    return values.lr == "R" ? values.servidor + ":" + path : path;
}

}  // namespace velmor::printqueue
