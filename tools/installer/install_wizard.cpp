/*
 * Runs the wizard's steps without touching a widget: a method reads the control fields, calls the
 * service installer or the database session, changes the page and button state, and returns the
 * notices to show. The usual order is Mostrar, Siguiente1 (stop), Siguiente2 (check, uninstall,
 * copy), Siguiente3 (install) and Finalizar (start). When the database step is configured and
 * ticked, Siguiente3 opens the login page instead, and SiguienteLogin installs once connected.
 * Both ways use the folder and account stored by Siguiente2, so that step must succeed first.
 */
#include "tools/installer/install_wizard.h"

#include <unistd.h>

#include "platform/text/ascii.h"

namespace velmor::installer {
namespace fs = std::filesystem;

std::string nombre_equipo() {
    char name[256] = {};
    // The buffer is zeroed and the call gets one byte less than its size, so the name ends in a
    // zero even when cut at 255 characters.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

std::optional<ConfigServicio> Arrancar(const fs::path& carpeta, Notices& out,
                                       const std::vector<ProgramaConocido>& tabla) {
    const Arranque a = leer_servicio(carpeta, tabla);
    // Copied before the decision to end, so the user also sees the messages that explain a refused
    // start.
    for (const auto& m : a.mensajes) {
        out.push_back({ui::MessageKind::Information, m});
    }
    if (a.terminar) {
        return std::nullopt;
    }
    // The ERP's connections matter to the database step alone.
    if (a.config.paso_base_datos) {
        try {
            crear_configkx_si_falta(carpeta / "ConfigKX.ini");
            // An empty list ends the start here, before the user goes through pages that stop a
            // service and copy files only to find no connection to log in with.
            if (ObtenerConexiones().empty()) {
                out.push_back({ui::MessageKind::Information, std::string(kSinConexionesArranque)});
                return std::nullopt;
            }
        } catch (const std::exception& e) {
            out.push_back({ui::MessageKind::Information, e.what()});
            return std::nullopt;
        }
    }
    return a.config;
}

// Keeps a reference to instalacion, which must outlive the wizard. The account and server name set
// here are first suggestions that the controls can change.
InstallWizard::InstallWizard(ConfigServicio config, ServiceInstaller& instalacion,
                             fs::path carpeta_instalador)
    : eCuentaServicio(cuenta_inicial()),
      eNomServidor(nombre_equipo()),
      config_(std::move(config)),
      instalacion_(instalacion),
      carpeta_instalador_(std::move(carpeta_instalador)) {}

fs::path InstallWizard::archivo_configkx() const {
    return carpeta_instalador_ / "ConfigKX.ini";
}

// Resets only the position in the wizard. Typed values and the database session stay as they are.
void InstallWizard::Mostrar() {
    Paso = 0;
    pagina = Pagina::Bienvenida;
    progreso = 0;
    boton_habilitado = true;
}

Notices InstallWizard::Siguiente1() {
    Notices notices;
    boton_habilitado = false;
    bool parado = false;
    try {
        parado = instalacion_.ServiceStop();
    } catch (const std::exception& e) {
        notices.push_back(
            {ui::MessageKind::Information, std::string("Detener servicio: ") + e.what()});
    }
    // Read after the stop, because ServiceStop is what looks up whether the service is installed.
    // Siguiente2 uses the answer to decide on uninstalling.
    existe_servicio_ = instalacion_.existe();
    pagina = Pagina::Aplicacion;
    boton_habilitado = true;
    // The page moves on in every case, but Paso becomes 1 only when an installed service is known
    // to be stopped. With no service it stays 0, and Siguiente2 later sets 2 directly.
    if (parado) {
        Paso = 1;
    }
    progreso = 1;
    return notices;
}

Notices InstallWizard::Siguiente2() {
    // The checks run in the order folder, port, account, and the first failure returns. Nothing on
    // the machine or in the wizard's state has changed by then, so the user can correct the value
    // and press again.
    if (eCarpetaDestino.find_first_not_of(' ') == std::string::npos) {
        return {{ui::MessageKind::Information,
                 "La ruta destino es incorrecta. Ingrese un valor para continuar."}};
    }
    switch (revisar_puerto(ePuerto)) {
        case Puerto::Vacio:
            return {{ui::MessageKind::Information,
                     "El numero de puerto es incorrecto. Ingrese un valor para continuar."}};
        case Puerto::NoNumerico:
            return {{ui::MessageKind::Information,
                     "El valor del puerto es incorrecto, ingrese un valor numérico."}};
        case Puerto::FueraDeRango:
            return {
                {ui::MessageKind::Information, "El numero de puerto debe estar entre 1 y 65535."}};
        case Puerto::Valido:
            break;
    }
    if (const auto error = revisar_cuenta(eCuentaServicio)) {
        return {{ui::MessageKind::Information, *error}};
    }
    Notices notices;
    boton_habilitado = false;
    bool listo = true;
    // The old service is removed before its program is replaced. If that fails, listo stops the
    // copy and the page stays where it is.
    if (existe_servicio_) {
        try {
            instalacion_.Desinstalar();
        } catch (const std::exception& e) {
            notices.push_back(
                {ui::MessageKind::Information, std::string("Desinstalar: ") + e.what()});
            listo = false;
        }
    }
    if (listo && ExportaDatos(notices)) {
        pagina = Pagina::Dns;
        Paso = 2;
    }
    boton_habilitado = true;
    progreso = 2;
    return notices;
}

bool InstallWizard::ExportaDatos(Notices& out) {
    // Made absolute once, against the current directory, so the copy and the later install use the
    // same place: "velmor" typed while in /srv becomes /srv/velmor.
    destino_ = fs::absolute(fs::path(eCarpetaDestino));
    cuenta_ = std::string(eCuentaServicio);
    try {
        switch (instalacion_.ExportaDatos(destino_, ePuerto)) {
            case Copia::MismaCarpeta: {
                std::string carpeta = destino_.string();
                // Trailing slashes are dropped for the message only, so "/opt/velmor//" is shown
                // as "/OPT/VELMOR". The size test keeps a lone "/" from becoming empty.
                while (carpeta.size() > 1 && carpeta.back() == '/') {
                    carpeta.pop_back();
                }
                out.push_back({ui::MessageKind::Information,
                               "Selecciones una ubicación de destino diferente a: \"" +
                                   text::ascii_upper(carpeta) + "\""});
                return false;
            }
            case Copia::Hecha:
                return true;
        }
    } catch (const std::exception& e) {
        out.push_back(
            {ui::MessageKind::Information, std::string("Error al cargar archivo: ") + e.what()});
    }
    return false;
}

bool InstallWizard::Instalar() {
    // Uses the values stored at the copy, not the controls, so the service is installed from the
    // folder that received the program.
    return instalacion_.Instalar(destino_, cuenta_);
}

Notices InstallWizard::Siguiente3() {
    if (eNomServidor.find_first_not_of(' ') == std::string::npos) {
        return {{ui::MessageKind::Information, "Ingrese el nombre del servidor para continuar."}};
    }
    boton_habilitado = false;
    // EntrarLogin leaves the button disabled. It is enabled again by RegresarLogin or by a
    // completed SiguienteLogin.
    if (config_.paso_base_datos && cbConectarBD) {
        return EntrarLogin();
    }
    Notices notices;
    try {
        // A false result carries no detail, while an exception brings text that is added to the
        // same message. Both leave the page and Paso unchanged, so the step can be repeated.
        if (Instalar()) {
            pagina = Pagina::Final;
            Paso = 3;
        } else {
            notices.push_back({ui::MessageKind::Information, std::string(kNoInstalado)});
        }
    } catch (const std::exception& e) {
        notices.push_back(
            {ui::MessageKind::Information, std::string(kNoInstalado) + "\r" + e.what()});
    }
    boton_habilitado = true;
    progreso = 3;
    return notices;
}

Notices InstallWizard::Finalizar() {
    Notices notices;
    boton_habilitado = false;
    bool iniciado = false;
    try {
        iniciado = instalacion_.ServiceStart();
        if (!iniciado) {
            notices.push_back({ui::MessageKind::Information, std::string(kNoIniciado)});
        }
    } catch (const std::exception& e) {
        notices.push_back(
            {ui::MessageKind::Information, std::string(kNoIniciado) + "\r" + e.what()});
    }
    progreso = 4;
    // Set whether or not the service started, because the installation itself is done. From 4 on,
    // PuedeCerrar lets the window close without asking.
    Paso = 4;
    // A started service closes the window. Otherwise the exit button appears and the main button
    // is enabled again, so the start can be retried.
    if (iniciado) {
        cerrar = true;
    } else {
        mostrar_salir = true;
        boton_habilitado = true;
    }
    return notices;
}

bool InstallWizard::PuedeCerrar(const Answer& ask) {
    if (Paso >= 4) {
        return true;
    }
    // A refusal returns before anything is released, so the wizard goes on with its connections
    // intact.
    if (!ask({ui::MessageKind::Question, "¿Esta seguro que desea salir de la aplicación?"})) {
        return false;
    }
    sesion_.desconectar();
    return true;
}

bool InstallWizard::ObtenerConexiones(bool arranque, Notices& out) {
    // The qualifier is needed: without it the name would find this member function instead of the
    // free one.
    conexiones = installer::ObtenerConexiones();
    // The value -1 means nothing is selected, and SiguienteLogin refuses to connect with it.
    conexion = conexiones.empty() ? -1 : 0;
    if (conexiones.empty()) {
        out.push_back({ui::MessageKind::Information,
                       std::string(arranque ? kSinConexionesArranque : "No existen Conexiones!")});
        return false;
    }
    return true;
}

Notices InstallWizard::EntrarLogin() {
    Notices notices;
    pagina = Pagina::Conexion;
    // The result is not needed: with an empty list the page still opens with the notice, and
    // conexion stays at -1.
    ObtenerConexiones(false, notices);
    if (const auto config = leer_configkx(archivo_configkx())) {
        EditUsuario = config->USUARIO;
        // The saved position is used only if it fits the present list. With 3 connections a saved
        // 2 is taken, while a saved 5 leaves the first one selected.
        if (config->CONEXION < static_cast<int>(conexiones.size())) {
            conexion = config->CONEXION;
        }
    } else {
        grabar_configkx(archivo_configkx(), ConfigKX{});
    }
    return notices;
}

// Success is reported through the session, so the caller tests empresa_conectada. The inner
// handlers translate driver errors from the two attaches. The outer one takes the rest, such as a
// bad position, an unreadable connection or a failed query, and drops both attachments.
void InstallWizard::Conectar(const ElegirEmpresa& elegir, Notices& out) {
    const std::string usuario = text::ascii_upper(EditUsuario);
    try {
        sesion_.desconectar_configuracion();
        const Conexion c = LeerConexion(conexiones.at(static_cast<std::size_t>(conexion)));
        try {
            sesion_.conectar_configuracion(c, EditUsuario, EditContrasenia);
        } catch (const db::Error& e) {
            out.push_back({ui::MessageKind::Error, mensaje_error_conexion(e.what())});
            foco_usuario = true;
            return;
        }
        const std::vector<std::string> empresas = sesion_.empresas(EditUsuario);
        // An empty list ends the login for "SYSDBA" and for users without full access. A user
        // whose ACCESO_EMPRESAS is "T" goes on to the chooser even with no companies.
        if (empresas.empty() && (usuario == "SYSDBA" || !sesion_.acceso_total(EditUsuario))) {
            out.push_back({ui::MessageKind::Information, "No existen empresas declaradas."});
            sesion_.desconectar_configuracion();
            return;
        }
        NombreEmpresa = elegir(empresas, NombreEmpresa);
        if (NombreEmpresa.empty() || NombreEmpresa == "_NINGUNA_") {
            return;
        }
        // Read again by name, so the company path follows the connection's settings as they stand
        // after the chooser closes.
        const Conexion again = LeerConexion(c.nombre);
        try {
            sesion_.conectar_empresa(again, NombreEmpresa, EditUsuario, EditContrasenia);
        } catch (const db::Error& e) {
            out.push_back({ui::MessageKind::Error, mensaje_error_conexion(e.what())});
            foco_usuario = true;
            return;
        }
        // The status bar is filled only once both databases are attached.
        barra_empresa = "Conectado a << " + NombreEmpresa + " >>";
        barra_usuario = usuario;
        barra_hint = sesion_.ruta_empresa_conectada();
    } catch (const std::exception&) {
        sesion_.desconectar();
        out.push_back(
            {ui::MessageKind::Error, "El usuario ó la contraseña no son válidos, verifiquelos."});
    }
}

Notices InstallWizard::SiguienteLogin(const ElegirEmpresa& elegir) {
    Notices notices;
    foco_usuario = false;
    if (EditUsuario.empty() || EditContrasenia.empty()) {
        notices.push_back(
            {ui::MessageKind::Information, "Especifíque un usuario y una contraseña."});
        return notices;
    }
    if (conexion < 0) {
        notices.push_back({ui::MessageKind::Information, "No existen Conexiones!"});
        return notices;
    }
    Conectar(elegir, notices);
    if (!sesion_.empresa_conectada()) {
        return notices;
    }
    const bool sysdba = text::ascii_upper(EditUsuario) == "SYSDBA";
    // "SYSDBA" needs no row in USUARIOS. For the others the login alone is not enough: they must
    // also be found there with an id other than 0.
    if (!sysdba) {
        int id = 0;
        try {
            id = sesion_.usuario_id(EditUsuario);
        } catch (const std::exception& e) {
            notices.push_back({ui::MessageKind::Error, mensaje_error_conexion(e.what())});
            return notices;
        }
        if (id == 0) {
            notices.push_back(
                {ui::MessageKind::Information,
                 "El usuario " + EditUsuario + " no existe en la base de datos Dantrexa."});
            return notices;
        }
    }
    oculta = true;
    // The callback is optional, and calling an empty std::function would throw.
    if (al_ocultar) {
        al_ocultar(true);
    }
    bool instalado = false;
    std::string error;
    try {
        // In the same try as the install, so a failed write also prevents it. The user and
        // position are kept even when the install then fails, and EntrarLogin offers them next
        // time.
        grabar_configkx(archivo_configkx(), ConfigKX{EditUsuario, conexion});
        instalado = Instalar();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Reached after success and after a caught failure, so the window comes back before any notice
    // is shown.
    oculta = false;
    if (al_ocultar) {
        al_ocultar(false);
    }
    if (!instalado) {
        notices.push_back(
            {ui::MessageKind::Information,
             error.empty() ? std::string(kNoInstalado) : std::string(kNoInstalado) + "\r" + error});
        pagina = Pagina::Conexion;
        return notices;
    }
    pagina = Pagina::Final;
    Paso = 3;
    progreso = 3;
    boton_habilitado = true;
    // Only "SYSDBA" stores the address, and only after the install. A failure here adds a notice
    // without undoing the step. With "equipo1" and " 8080 " the stored value is "equipo1:8080".
    if (sysdba) {
        try {
            sesion_.grabar_direccion_servidor(eNomServidor + ":" + puerto_limpio(ePuerto));
        } catch (const std::exception&) {
            notices.push_back(
                {ui::MessageKind::Information,
                 "Los objetos de base de datos de la aplicación no están actualizados.\rEjecute "
                 "como administrador el programa de configuración de la aplicación."});
        }
    }
    return notices;
}

Notices InstallWizard::RegresarLogin() {
    // Paso stays as it was, so Siguiente3 can be pressed again from this page, with the database
    // option ticked or not.
    pagina = Pagina::Dns;
    boton_habilitado = true;
    return {{ui::MessageKind::Information,
             "La dirección del servidor no quedará registrada.\rRegístrela desde el programa de "
             "configuración de la aplicación."}};
}

}  // namespace velmor::installer
