/*
 * Keeps the connection settings in step between the typed values, the settings file and the
 * registry. CargaConfiguracion has to run first, because the descriptor it loads names the
 * registry key that store() and GuardarYConectar use. Failures of the stores come back as notices.
 */
#include "tools/conexion/tool.h"

#include <utility>

#include "tools/conexion/connection_test.h"

namespace velmor::conexion {

ConnectionTool::ConnectionTool(std::filesystem::path folder, FormaContrasena form, std::string key)
    : folder_(std::move(folder)), form_(form), key_(std::move(key)) {}

ConnectionTool::Start ConnectionTool::CargaConfiguracion() {
    try {
        descriptor_ = read_descriptor(folder_ / kDescriptorFile, key_);
    } catch (const DescriptorError& e) {
        // An unreadable descriptor gives a warning and lets the program go on, with descriptor_
        // and values_ as they were; the other kinds end it.
        if (e.kind() == DescriptorError::Kind::Unreadable)
            return {false, {{NoticeKind::Warning, e.what()}}};
        return {true, {{NoticeKind::Information, e.what()}}};
    }
    // With the error code, a failed check counts as "no file" and does not throw.
    std::error_code ec;
    const bool file_exists = std::filesystem::exists(settings_file(), ec);
    try {
        values_ = file_exists ? CargaIni(settings_file(), form_, key_)
                              : CargaRegistro(descriptor_.registry_key(), key_);
        return {};
    } catch (const StoreError&) {
        values_ = ConexionValues{};
    }
    Start start;
    start.notices = store(values_, file_exists);
    start.notices.push_back({NoticeKind::Information, std::string(kConfigure)});
    return start;
}

Notices ConnectionTool::store(const ConexionValues& values, bool file_too) {
    try {
        // The registry is written before the file, so after an error in the file it already holds
        // the new values.
        GuardaRegistro(descriptor_.registry_key(), values, key_);
        if (file_too)
            GuardaIni(settings_file(), values, form_, key_);
    } catch (const StoreError& e) {
        return {{NoticeKind::Error, e.what()}};
    }
    return {};
}

ConnectionTool::Saved ConnectionTool::GuardarYConectar(ConexionValues typed) {
    typed.Empresa = company_file_name(typed.Empresa);
    Saved saved{false, store(typed, true)};
    if (!saved.notices.empty())
        return saved;
    saved.stored = true;
    Notices& notices = saved.notices;
    notices.push_back({NoticeKind::Information, std::string(kSaved)});
    try {
        // The next assignment replaces the whole struct with values from the registry, which has
        // no IPservidor, so the typed one is carried across.
        const std::string ip = typed.IPservidor;  // kept in the file alone
        values_ = CargaRegistro(descriptor_.registry_key(), key_);
        values_.IPservidor = ip;
    } catch (const StoreError& e) {
        notices.push_back({NoticeKind::Error, e.what()});
        return saved;
    }
    notices.push_back(PruebaConexion(values_));
    return saved;
}

Preparation ConnectionTool::preparation(const ConexionValues& typed,
                                        std::string sysdba_password) const {
    return Preparation{descriptor_, typed, folder_, std::move(sysdba_password)};
}

}  // namespace velmor::conexion
