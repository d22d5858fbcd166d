#pragma once
// The installer's work on disk and with the service manager: stop, uninstall, copy, "puerto.txt",
// the server's own "--install", start. Every command runs from an argument list, is awaited with
// a bounded wait and has its exit code checked.
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/service/service.h"

namespace velmor::installer {

inline constexpr std::string_view kCarpetaDestinoInicial = "/opt/ServidorQuorv";

// A failure with the text to show after the step's own prefix.
class InstallError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Tiempos {
    std::chrono::milliseconds parar = std::chrono::seconds(90);     // until stopped
    std::chrono::milliseconds iniciar = std::chrono::seconds(90);   // until running
    std::chrono::milliseconds instalar = std::chrono::seconds(60);  // the server's --install
    std::chrono::milliseconds consulta = std::chrono::milliseconds(250);
};

// The port as typed, without blanks at the ends, when it is an integer from 1 to 65535.
enum class Puerto { Vacio, NoNumerico, FueraDeRango, Valido };
Puerto revisar_puerto(std::string_view typed);
std::string puerto_limpio(std::string_view typed);

// Why the account cannot run the service (empty, root, unknown); nullopt when it can.
std::optional<std::string> revisar_cuenta(std::string_view cuenta);
// The account offered at first: the user who ran the installer (through sudo too), else
// "velmor".
std::string cuenta_inicial();

enum class Copia { Hecha, MismaCarpeta };

class ServiceInstaller {
  public:
    ServiceInstaller(service::ServiceManager manager, std::filesystem::path carpeta_instalador,
                     std::string programa, std::string servicio, Tiempos tiempos = {});

    // Stops the service when it is installed and waits until it has stopped. existe() tells
    // whether it was installed. ServiceError when systemctl fails.
    bool ServiceStop();
    bool existe() const { return existe_; }
    // Stops, disables and removes the installed service. ServiceError on failure.
    void Desinstalar();
    // Creates the destination (one level), copies the program into it through a temporary file
    // and a rename, and writes "puerto.txt". InstallError naming the step that failed, with the
    // system's reason after it.
    Copia ExportaDatos(const std::filesystem::path& destino, std::string_view puerto);
    // Runs "<destino>/<programa> --install --user <cuenta> --dir <destino>". False when it
    // ended with an exit code other than 0 (InstallError with its output) or ran out of time.
    bool Instalar(const std::filesystem::path& destino, const std::string& cuenta);
    // Starts the service and waits until it runs. ServiceError when systemctl fails.
    bool ServiceStart();

    const std::string& salida_instalacion() const { return salida_; }
    const service::ServiceManager& manager() const { return manager_; }

  private:
    service::ServiceManager manager_;
    std::filesystem::path carpeta_instalador_;
    std::string programa_;
    std::string servicio_;
    Tiempos tiempos_;
    bool existe_ = false;
    std::string salida_;
};

}  // namespace velmor::installer
