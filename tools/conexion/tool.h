#pragma once
// The rules of the tool's window: start-up from the descriptor, the file or the key store;
// "Guardar y Conectar"; the inputs of the maintenance actions.
#include <filesystem>
#include <string>

#include "tools/conexion/descriptor.h"
#include "tools/conexion/notice.h"
#include "tools/conexion/preparation.h"
#include "tools/conexion/settings_store.h"

namespace velmor::conexion {

inline constexpr std::string_view kConfigure = "Configure una conexión.";
inline constexpr std::string_view kSaved = "Los datos se han guardado correctamente.";
inline constexpr std::string_view kToolVersion = "1.10";

class ConnectionTool {
  public:
    // folder: where "QvIni", "Conexion.ini" and the metadata files are; key: the deployment's
    // key text of the settings cipher.
    ConnectionTool(std::filesystem::path folder, FormaContrasena form, std::string key);

    struct Start {
        bool fatal = false;  // the program ends after the notices
        Notices notices;
    };
    // Reads the descriptor, then the file when it exists, else the key store; with neither
    // readable, stores the defaults (into the file when it exists, always into the key store)
    // and asks for a connection.
    Start CargaConfiguracion();

    struct Saved {
        bool stored = false;  // both written: values() holds what was read back, if it could be
        Notices notices;
    };
    // Stores the typed values (company name completed) into the key store and the file, reads
    // them back from the key store and tests the connection. A failed write ends it with the
    // failure's text.
    Saved GuardarYConectar(ConexionValues typed);

    // The inputs of a maintenance action on the typed values.
    Preparation preparation(const ConexionValues& typed, std::string sysdba_password) const;

    const Descriptor& descriptor() const { return descriptor_; }
    const ConexionValues& values() const { return values_; }
    FormaContrasena form() const { return form_; }
    std::filesystem::path settings_file() const { return folder_ / kSettingsFile; }

  private:
    Notices store(const ConexionValues& values, bool file_too);

    std::filesystem::path folder_;
    FormaContrasena form_;
    std::string key_;
    Descriptor descriptor_;
    ConexionValues values_;
};

}  // namespace velmor::conexion
