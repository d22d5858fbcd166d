#pragma once
// The ERP login of the database step: "ConfigKX.ini", the configuration database (users and
// companies), the company database and the other program's server address.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"
#include "tools/installer/connections.h"

namespace velmor::installer {

struct ConfigKX {
    std::string USUARIO = "SYSDBA";
    int CONEXION = 0;
};

// Reads the file; nullopt when it does not exist.
std::optional<ConfigKX> leer_configkx(const std::filesystem::path& archivo);
void grabar_configkx(const std::filesystem::path& archivo, const ConfigKX& config);
// Writes the defaults when the file is missing.
void crear_configkx_si_falta(const std::filesystem::path& archivo);

// The message shown for a failed connection, chosen by the driver's message.
std::string mensaje_error_conexion(std::string_view error);

// Paths of the ERP's databases of a connection.
std::string ruta_configuracion(const Conexion& c);
std::string ruta_empresa(const Conexion& c, std::string_view empresa);

// The connection options of a user: the ERP role unless the user is "SYSDBA".
db::AttachOptions opciones_usuario(std::string_view usuario, std::string_view contrasena);

// The two attachments of a login, kept until the program ends.
class ErpSession {
  public:
    // Attaches the configuration database (detaching an earlier one). db::Error on failure.
    void conectar_configuracion(const Conexion& c, std::string_view usuario,
                                std::string_view contrasena);
    bool configuracion_conectada() const { return configuracion_.is_attached(); }
    void desconectar_configuracion();

    // USUARIO_ID of the user (in capitals), 0 when not found.
    int usuario_id(std::string_view usuario);
    // Whether the user's ACCESO_EMPRESAS is "T".
    bool acceso_total(std::string_view usuario);
    // The short names the user may open, sorted.
    std::vector<std::string> empresas(std::string_view usuario);

    // Attaches the company database and starts its transaction. db::Error on failure.
    void conectar_empresa(const Conexion& c, std::string_view empresa, std::string_view usuario,
                          std::string_view contrasena);
    bool empresa_conectada() const { return empresa_.is_attached(); }
    const std::string& ruta_empresa_conectada() const { return ruta_empresa_; }
    void desconectar();

    // Stores "servidor:puerto" as the other program's server address, in the company
    // transaction (rolled back first, committed after). db::Error on failure.
    void grabar_direccion_servidor(std::string_view direccion);

  private:
    db::Transaction& configuracion_transaccion();
    db::Attachment configuracion_;
    std::optional<db::Transaction> config_tr_;
    db::Attachment empresa_;
    std::optional<db::Transaction> empresa_tr_;
    std::string ruta_empresa_;
};

}  // namespace velmor::installer
