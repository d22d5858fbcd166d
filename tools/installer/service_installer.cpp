/*
 * Checks the typed port and account and does the work on the machine: stopping and removing the
 * old service, copying the program, installing and starting. Service control goes through
 * manager_, but the install is done by running the copied program with its own options, so
 * ExportaDatos must come before Instalar. Copy and install problems are thrown as InstallError
 * with a text for the user. A plain false means that a step ended without reaching the wanted
 * state.
 */
#include "tools/installer/service_installer.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/files/files.h"
#include "platform/text/ascii.h"
#include "platform/text/codepage.h"

namespace velmor::installer {
namespace fs = std::filesystem;

namespace {

bool cuenta_existe(const std::string& nombre) {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    // For an unknown name the call returns 0 and leaves found null, so both are tested. A lookup
    // error also counts as "does not exist".
    return ::getpwnam_r(nombre.c_str(), &pw, buffer.data(), buffer.size(), &found) == 0 &&
           found != nullptr;
}

void sync_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string puerto_limpio(std::string_view typed) {
    // Trims as revisar_puerto does, so the port that was checked is the one written.
    return std::string(text::trim_blanks(typed));
}

Puerto revisar_puerto(std::string_view typed) {
    const std::string_view p = text::trim_blanks(typed);
    if (p.empty()) {
        return Puerto::Vacio;
    }
    // Signs, dots and inner blanks are refused here: "-1", "8.080" and "80 80" are all NoNumerico.
    if (!std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Puerto::NoNumerico;
    }
    // Leading zeros are dropped, so "0080" is judged as "80". For "000" nothing is found, min
    // limits the position to the size, and the empty rest counts as out of range.
    const std::string_view digits = p.substr(std::min(p.find_first_not_of('0'), p.size()));
    // The length is tested before stoi, which therefore sees 99999 at most and cannot overflow.
    // "65535" passes, "65536" does not.
    if (digits.empty() || digits.size() > 5 || std::stoi(std::string(digits)) > 65535) {
        return Puerto::FueraDeRango;
    }
    return Puerto::Valido;
}

std::optional<std::string> revisar_cuenta(std::string_view cuenta) {
    const std::string c(text::trim_blanks(cuenta));
    if (c.empty()) {
        return "La cuenta del servicio es incorrecta. Ingrese un valor para continuar.";
    }
    // "root" is refused although it exists, so the service is not installed under that account.
    if (c == "root" || !cuenta_existe(c)) {
        return "La cuenta del servicio no existe en este equipo o no es válida: " + c;
    }
    return std::nullopt;
}

std::string cuenta_inicial() {
    // Under sudo the effective user is root, so the account that called sudo is offered instead.
    if (const char* sudo = std::getenv("SUDO_USER");
        sudo != nullptr && *sudo != '\0' && std::string_view(sudo) != "root") {
        return sudo;
    }
    if (::geteuid() != 0) {
        std::vector<char> buffer(16384);
        passwd pw{};
        passwd* found = nullptr;
        if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr) {
            return found->pw_name;
        }
    }
    // Offered to a plain root session or when the lookup fails. It need not exist: revisar_cuenta
    // still checks it.
    return "velmor";
}

ServiceInstaller::ServiceInstaller(service::ServiceManager manager, fs::path carpeta_instalador,
                                   std::string programa, std::string servicio, Tiempos tiempos)
    : manager_(std::move(manager)),
      carpeta_instalador_(std::move(carpeta_instalador)),
      programa_(std::move(programa)),
      servicio_(std::move(servicio)),
      tiempos_(tiempos) {}

// Returns true when the service is installed and known to be stopped. False means either not
// installed or still not stopped when the wait ended, and existe_ tells the two apart.
bool ServiceInstaller::ServiceStop() {
    existe_ = manager_.installed(servicio_);
    if (!existe_) {
        return false;
    }
    // A service that is still starting has to be stopped as well, or it would be running a moment
    // later.
    if (manager_.status(servicio_) != service::State::Active &&
        manager_.status(servicio_) != service::State::Activating) {
        return true;
    }
    manager_.stop(servicio_);
    const service::State s =
        manager_.wait_for(servicio_, {service::State::Inactive, service::State::Failed},
                          tiempos_.parar, tiempos_.consulta);
    // Failed counts as stopped, since a failed service is no longer running.
    return s == service::State::Inactive || s == service::State::Failed;
}

void ServiceInstaller::Desinstalar() {
    manager_.uninstall(servicio_);
}

Copia ServiceInstaller::ExportaDatos(const fs::path& destino, std::string_view puerto) {
    std::error_code ec;
    // An existing folder is no error, but a missing parent is: "/opt/a/b" fails unless "/opt/a" is
    // there.
    fs::create_directory(destino, ec);  // one level
    if (ec) {
        throw InstallError("No se pudo crear la carpeta destino \"" + destino.string() + "\".\r" +
                           ec.message());
    }
    // The same folder by identity: other letter case, "..", or a symbolic link reaching it.
    if (fs::equivalent(carpeta_instalador_, destino, ec) && !ec) {
        return Copia::MismaCarpeta;
    }
    const fs::path origen = carpeta_instalador_ / programa_;
    const fs::path destino_programa = destino / programa_;
    // The temporary copy sits in the destination folder, so the rename stays on one file system
    // and replaces the old program in a single step.
    const fs::path temporal = destino / ("." + programa_ + ".nuevo");
    ec.clear();
    fs::copy_file(origen, temporal, fs::copy_options::overwrite_existing, ec);
    // Each step runs only if the one before left ec clear, so ec still holds the first failure
    // when the message is built.
    if (!ec) {
        // Flushed before the rename, so the final name is not given to data that has yet to reach
        // the disk.
        sync_file(temporal);
        fs::permissions(temporal,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
    }
    if (!ec) {
        fs::rename(temporal, destino_programa, ec);
    }
    if (ec) {
        // A separate code keeps the clean-up from overwriting the reason reported below.
        std::error_code ignored;
        fs::remove(temporal, ignored);
        throw InstallError("No se pudo copiar el programa \"" + origen.string() +
                           "\" a la carpeta destino \"" + destino.string() + "\".\r" +
                           ec.message());
    }
    try {
        // Written after the program is in place: " 8080 " becomes "8080" and a CRLF. If this
        // fails, the new program stays in the folder.
        files::write_file_atomic(destino / "puerto.txt",
                                 text::utf8_to_cp1252(puerto_limpio(puerto)) + "\r\n",
                                 fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::others_read);
    } catch (const std::exception& e) {
        throw InstallError("No se pudo escribir \"" + (destino / "puerto.txt").string() + "\".\r" +
                           e.what());
    }
    return Copia::Hecha;
}

bool ServiceInstaller::Instalar(const fs::path& destino, const std::string& cuenta) {
    const std::vector<std::string> argv = {
        (destino / programa_).string(), "--install", "--user", cuenta, "--dir", destino.string()};
    const service::CommandResult r = service::run_command(argv, tiempos_.instalar);
    salida_ = r.output;
    // Tested before the exit code, so a command that ran out of time is reported as such.
    if (r.timed_out) {
        throw InstallError(service::command_text(argv) + ": no terminó a tiempo");
    }
    if (r.exit_code != 0) {
        // Output from a failed command becomes the error text. A silent failure returns false, and
        // the wizard then shows its general message alone.
        if (!r.output.empty()) {
            throw InstallError(r.output);
        }
        return false;
    }
    return true;
}

bool ServiceInstaller::ServiceStart() {
    manager_.start(servicio_);
    // Waiting for Failed too ends the wait as soon as the start has failed, instead of using up
    // the whole time.
    return manager_.wait_for(servicio_, {service::State::Active, service::State::Failed},
                             tiempos_.iniciar, tiempos_.consulta) == service::State::Active;
}

}  // namespace velmor::installer
