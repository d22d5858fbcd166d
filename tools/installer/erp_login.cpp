/*
 * Handles the login side of the database step: the small settings file, the driver's errors turned
 * into text for the user, and the two attachments of a session. Free functions build the paths and
 * login options, and ErpSession uses them for both databases. Queries on users and companies need
 * conectar_configuracion first, and the address is stored through the transaction that
 * conectar_empresa creates. Each transaction is bound to its attachment, so a disconnect drops the
 * transaction before it detaches.
 */
#include "tools/installer/erp_login.h"

#include "platform/ini/ini.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"

namespace velmor::installer {
namespace {

constexpr std::string_view kSeccion = "CONEXION";

// The other program's setting in its company database.
constexpr std::string_view kGrabaDireccion =
    "UPDATE OR INSERT INTO KX_CONFIG (NOMBRE, VALOR) VALUES ('SERVIDOR_API', ?) "
    "MATCHING (NOMBRE)";

}  // namespace

std::optional<ConfigKX> leer_configkx(const std::filesystem::path& archivo) {
    const ini::IniFile f = ini::IniFile::load(archivo);
    if (!f.exists()) {
        return std::nullopt;
    }
    ConfigKX c;
    c.USUARIO = f.read(kSeccion, "USUARIO", "SYSDBA");
    const auto n = text::parse_int(f.read(kSeccion, "CONEXION", "0"));
    // Text that is not a number, a negative value or anything from 1000000 up becomes 0: "abc" and
    // "-1" give 0, "7" stays 7. The range is tested before the cast, so the value fits an int. It
    // may still lie past the end of the connection list, which callers have to check.
    c.CONEXION = n && *n >= 0 && *n < 1000000 ? static_cast<int>(*n) : 0;
    return c;
}

void grabar_configkx(const std::filesystem::path& archivo, const ConfigKX& config) {
    // The two keys are set on top of what was loaded. The load has to accept a missing file,
    // because crear_configkx_si_falta calls this in exactly that case.
    ini::IniFile f = ini::IniFile::load(archivo);
    f.set(kSeccion, "USUARIO", config.USUARIO);
    f.set(kSeccion, "CONEXION", text::format_int(config.CONEXION));
    f.save(archivo);
}

void crear_configkx_si_falta(const std::filesystem::path& archivo) {
    std::error_code ec;
    // An existence check that ends in an error counts as missing, so the write is tried and any
    // failure comes from there. A file already present is left as it is.
    if (!std::filesystem::exists(archivo, ec)) {
        grabar_configkx(archivo, ConfigKX{});
    }
}

std::string mensaje_error_conexion(std::string_view error) {
    static const struct {
        std::string_view contiene;
        std::string_view mensaje;
    } tabla[] = {
        {"Your user name and password are not defined",
         "El usuario o la contraseña no son válidos."},
        {"Unable to complete network request", "No se puede hacer contacto con el servidor."},
        {"I/O error for file", "La carpeta de datos Dantrexa no es válida."},
        {"load library fbclient",
         "No es posible cargar la librería fbclient.dll. \rIntente copiarla a la carpeta del "
         "programa e intente nuevamente."},
    };
    // The match is a case-sensitive substring search and the first hit wins. A text that matches
    // no row is passed on whole after the general message, so its detail is not lost.
    for (const auto& t : tabla) {
        if (error.find(t.contiene) != std::string_view::npos) {
            return std::string(t.mensaje);
        }
    }
    return "Ha ocurrido un error al intentarse conectar a la base de datos. \rError: " +
           std::string(error);
}

std::string ruta_configuracion(const Conexion& c) {
    // No separator is added after the data folder, so it must already end in one: "srv:" and
    // "C:/Datos/" give "srv:C:/Datos/System/Config.fdb".
    return c.prefijo() + c.directorio_datos + "System/Config.fdb";
}

std::string ruta_empresa(const Conexion& c, std::string_view empresa) {
    return c.prefijo() + c.directorio_datos + std::string(empresa) + ".fdb";
}

db::AttachOptions opciones_usuario(std::string_view usuario, std::string_view contrasena) {
    db::AttachOptions o;
    o.set_user(std::string(usuario)).set_password(std::string(contrasena));
    // Compared in capitals, so "sysdba" also connects without the role.
    if (text::ascii_upper(usuario) != "SYSDBA") {
        o.set_role("USUARIO_DANTREXA");
    }
    return o;
}

void ErpSession::conectar_configuracion(const Conexion& c, std::string_view usuario,
                                        std::string_view contrasena) {
    // The earlier attachment goes first, so a failed attach leaves the session with no
    // configuration database rather than with the previous login's.
    desconectar_configuracion();
    configuracion_ =
        db::Attachment::attach(ruta_configuracion(c), opciones_usuario(usuario, contrasena));
    config_tr_.emplace(configuracion_);
}

void ErpSession::desconectar_configuracion() {
    config_tr_.reset();
    if (configuracion_.is_attached()) {
        configuracion_.detach();
    }
}

db::Transaction& ErpSession::configuracion_transaccion() {
    // config_tr_ is filled only after a successful attach, so testing it is enough, and a query
    // made too early gets a db::Error.
    if (!config_tr_) {
        throw db::Error("La base de datos de configuración no está conectada.");
    }
    config_tr_->start();
    return *config_tr_;
}

int ErpSession::usuario_id(std::string_view usuario) {
    db::Statement st(configuracion_transaccion(),
                     "SELECT USUARIO_ID,NOMBRE FROM USUARIOS WHERE NOMBRE =:NOM");
    st.set("NOM", text::ascii_upper(usuario));
    st.open();
    // A missing row and a null id both give 0, so callers can treat 0 as "no such user".
    return st.fetch() ? st.get_int32(0).value_or(0) : 0;
}

bool ErpSession::acceso_total(std::string_view usuario) {
    db::Statement st(configuracion_transaccion(),
                     "SELECT ACCESO_EMPRESAS FROM USUARIOS WHERE NOMBRE = :NOM");
    st.set("NOM", text::ascii_upper(usuario));
    st.open();
    return st.fetch() && st.get_text(0).value_or("") == "T";
}

std::vector<std::string> ErpSession::empresas(std::string_view usuario) {
    // "SYSDBA" skips the lookup in USUARIOS. Other users see the whole list with full access, or
    // else just the companies linked to them in EMPRESAS_USUARIOS.
    const bool todas = text::ascii_upper(usuario) == "SYSDBA" || acceso_total(usuario);
    db::Statement st(configuracion_transaccion(),
                     todas ? "SELECT NOMBRE_CORTO FROM EMPRESAS ORDER BY NOMBRE_CORTO"
                           : "SELECT E.NOMBRE_CORTO FROM EMPRESAS E "
                             "JOIN EMPRESAS_USUARIOS EU ON EU.EMPRESA_ID = E.EMPRESA_ID "
                             "JOIN USUARIOS U ON U.USUARIO_ID = EU.USUARIO_ID "
                             "WHERE U.NOMBRE = :NOM ORDER BY E.NOMBRE_CORTO");
    // NOM exists only in the joined query, so it is set only for that one.
    if (!todas) {
        st.set("NOM", text::ascii_upper(usuario));
    }
    st.open();
    std::vector<std::string> out;
    while (st.fetch()) {
        out.push_back(st.get_text(0).value_or(""));
    }
    return out;
}

void ErpSession::conectar_empresa(const Conexion& c, std::string_view empresa,
                                  std::string_view usuario, std::string_view contrasena) {
    empresa_tr_.reset();
    if (empresa_.is_attached()) {
        empresa_.detach();
    }
    // Stored before the attach, so after a failure it holds the path that was tried.
    ruta_empresa_ = ruta_empresa(c, empresa);
    empresa_ = db::Attachment::attach(ruta_empresa_, opciones_usuario(usuario, contrasena));
    empresa_tr_.emplace(empresa_);
}

void ErpSession::desconectar() {
    empresa_tr_.reset();
    if (empresa_.is_attached()) {
        empresa_.detach();
    }
    desconectar_configuracion();
}

void ErpSession::grabar_direccion_servidor(std::string_view direccion) {
    if (!empresa_tr_) {
        throw db::Error("La base de datos de la empresa no está conectada.");
    }
    // Work left open is rolled back, so the commit below covers this statement alone.
    if (empresa_tr_->is_active()) {
        empresa_tr_->rollback();
    }
    empresa_tr_->start();
    try {
        db::Statement st(*empresa_tr_, kGrabaDireccion);
        // The parameter has no name in the SQL, so it is set by position.
        st.set(0u, direccion);
        st.execute();
        empresa_tr_->commit();
    } catch (...) {
        // The statement has already been destroyed here, as it lives inside the try block. The
        // rollback closes the transaction before the error goes on to the caller.
        empresa_tr_->rollback();
        throw;
    }
}

}  // namespace velmor::installer
