#pragma once
// The rules of the installer wizard: its pages, the step counter and every step's checks and
// messages. The window binds these fields to its controls; tests drive them without a display.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/installer/answers.h"
#include "tools/installer/erp_login.h"
#include "tools/installer/service_installer.h"
#include "tools/installer/service_settings.h"

namespace velmor::installer {

// The wizard's pages, in their order; the designer named them Panel_1, Panel_2, Panel_3,
// pnlConexion (the database step's login) and Panel_4.
enum class Pagina { Bienvenida, Aplicacion, Dns, Conexion, Final };

inline constexpr std::string_view kNoInstalado =
    "No fue posible agregar la aplicación como servicio de systemd.\rCierre el instalador  y "
    "ejecútelo como administrador.";
inline constexpr std::string_view kNoIniciado =
    "El asistente no pudo iniciar el servicio, ingrese a los servicios de systemd y actívelo "
    "manualmente.";
inline constexpr std::string_view kSinConexionesArranque =
    "No existen Conexiones!\rSe recomienda ejecutar como administrador.";

// The chooser of companies: the short names offered, the one chosen or "_NINGUNA_" when
// cancelled, or the previous choice when closed otherwise.
using ElegirEmpresa =
    std::function<std::string(const std::vector<std::string>& empresas, const std::string& antes)>;

class InstallWizard {
  public:
    InstallWizard(ConfigServicio config, ServiceInstaller& instalacion,
                  std::filesystem::path carpeta_instalador);

    // When the window is shown.
    void Mostrar();
    [[nodiscard]] Notices Siguiente1();
    [[nodiscard]] Notices Siguiente2();
    [[nodiscard]] Notices Siguiente3();
    [[nodiscard]] Notices Finalizar();
    // Whether the window may close now (asks while the installation is not done).
    bool PuedeCerrar(const Answer& ask);

    // The login page of the database step.
    [[nodiscard]] Notices EntrarLogin();
    [[nodiscard]] Notices SiguienteLogin(const ElegirEmpresa& elegir);
    [[nodiscard]] Notices RegresarLogin();
    // Fills conexiones; at start-up an empty list ends the program (false).
    bool ObtenerConexiones(bool arranque, Notices& out);

    const ConfigServicio& config() const { return config_; }
    // Whether the first step found the service installed (Existe_servicio).
    bool existe_servicio() const { return existe_servicio_; }
    ErpSession& sesion() { return sesion_; }
    std::filesystem::path archivo_configkx() const;

    // State shown by the window.
    Pagina pagina = Pagina::Bienvenida;
    int Paso = 0;
    int progreso = 0;
    bool boton_habilitado = true;  // "Siguiente >" / "Finalizar" of the page shown
    bool mostrar_salir = false;
    bool cerrar = false;  // the final step closes the window
    bool oculta = false;  // set aside while the database step installs
    // Told when oculta changes, so the window can set itself aside at once.
    std::function<void(bool)> al_ocultar;

    // Controls' values.
    std::string eCarpetaDestino{kCarpetaDestinoInicial};
    std::string ePuerto = "8080";
    std::string eCuentaServicio;
    std::string eNomServidor;
    bool cbConectarBD = false;

    std::string EditUsuario = "SYSDBA";
    std::string EditContrasenia;
    std::vector<std::string> conexiones;
    int conexion = -1;  // position in conexiones
    std::string NombreEmpresa;
    bool foco_usuario = false;
    std::string barra_empresa;  // first panel of the status bar
    std::string barra_usuario;  // second panel
    std::string barra_hint;

  private:
    void Conectar(const ElegirEmpresa& elegir, Notices& out);
    bool ExportaDatos(Notices& out);
    bool Instalar();

    ConfigServicio config_;
    ServiceInstaller& instalacion_;
    std::filesystem::path carpeta_instalador_;
    std::filesystem::path destino_;
    std::string cuenta_;
    bool existe_servicio_ = false;
    ErpSession sesion_;
};

// The start-up checks: "Servicio.ini", the known programs and, with the database step, the
// ERP connections and "ConfigKX.ini". Adds the boxes to show to out; nullopt when the program
// must end.
std::optional<ConfigServicio> Arrancar(
    const std::filesystem::path& carpeta, Notices& out,
    const std::vector<ProgramaConocido>& tabla = programas_conocidos());

// The machine's name, the server name offered at first.
std::string nombre_equipo();

}  // namespace velmor::installer
