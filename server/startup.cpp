/*
 * Reads the port and the body limit from files in a folder, keeps a start-up log and appends
 * heartbeat lines. StartupLog gathers lines in memory and echoes them to stderr; only write()
 * brings them to disk, so code that adds lines has to call it before it returns. Both readers do
 * so on each path that yields nullopt. On success read_port writes the log too, while
 * read_body_limit leaves it untouched.
 */
#include "server/startup.h"

#include <cstdio>
#include <fstream>

#include "platform/files/files.h"
#include "platform/ini/ini.h"
#include "platform/text/codepage.h"

namespace velmor::server {

namespace {

namespace fs = std::filesystem;

// Keeps the last two digits of a non-negative number: 7 gives "07" and 123 gives "23".
std::string two_digits(int n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

// A whole line that is a decimal integer, with an optional sign.
bool is_port_text(std::string_view line) {
    if (!line.empty() && (line.front() == '-' || line.front() == '+')) {
        line.remove_prefix(1);
    }
    // Nine digits at most, so the largest value, 999999999, fits a 32-bit int and std::stoi cannot
    // overflow in the callers. The range is for them to check.
    if (line.empty() || line.size() > 9) {
        return false;
    }
    for (const char c : line) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Adds lines but does not write them; read_port adds its closing line and then calls write().
void log_bad_port(StartupLog& log, const std::string& line) {
    log.add("Error al iniciar el servidor.");
    log.add("El numero de puerto es incorrecto. ");
    log.add("Valor actual: " + line);
    log.add("Verifique su información en el archivo puerto.txt ");
    log.add("Ejemplo de puerto: 8080 ");
}

}  // namespace

StartupLog::StartupLog(fs::path folder, const text::DateTime& now)
    : path_(std::move(folder) / ("Log_" + stamp(now) + ".txt")) {}

std::string StartupLog::stamp(const text::DateTime& now) {
    return "Fecha_" + two_digits(now.date.day) + "_" + two_digits(now.date.month) + "_" +
           two_digits(now.date.year % 100) + "_Hora_" + two_digits(now.time.hour) + "_" +
           two_digits(now.time.minute);
}

void StartupLog::add(std::string line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    lines_.push_back(std::move(line));
}

void StartupLog::write() const {
    std::string bytes;
    for (const auto& line : lines_) {
        bytes += text::utf8_to_cp1252(line);
        bytes += "\r\n";
    }
    // A log that cannot be written is reported on stderr and goes no further, so it does not
    // change what the readers return.
    try {
        files::write_file_atomic(path_, bytes,
                                 fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::others_read);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path_.c_str(), e.what());
    }
}

std::optional<int> read_port(const fs::path& folder, StartupLog& log) {
    const fs::path file = folder / "puerto.txt";
    std::error_code ec;
    // With the error_code overload, a failing status query counts as a missing file instead of
    // throwing.
    if (!fs::is_regular_file(file, ec)) {
        log.add("Error al iniciar el servidor.");
        log.add("El archivo puerto.txt no existe en el directorio: " + folder.string());
        log.write();
        return std::nullopt;
    }
    log.add("Procesando puerto");
    std::optional<std::string> bytes;
    try {
        bytes = files::read_file(file);
    } catch (const std::exception&) {
    }
    if (!bytes) {
        log.add("Verifique que el archivo exista o este disponible.");
        log.write();
        return std::nullopt;
    }
    const std::string content = text::cp1252_to_utf8(*bytes);
    std::optional<int> port;
    std::string last;
    // Each line has to be a number, and the last one wins: "8080" followed by "9090" gives 9090. A
    // final line break adds no empty line, because start then equals the size, but a blank line in
    // between is refused.
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        start = end + 1;
        if (!is_port_text(line)) {
            log_bad_port(log, line);
            log.add("Error al leer puerto.");
            log.write();
            return std::nullopt;
        }
        last = line;
        port = std::stoi(line);
    }
    if (!port) {
        log.add("Error al leer puerto.");
        log.write();
        return std::nullopt;
    }
    log.add("Puerto a utilizar: " + last);
    // Signs pass is_port_text, so "-5" gets this far as a number and is refused here. Only the
    // last line is held to the range.
    if (*port < 1 || *port > 65535) {
        log_bad_port(log, last);
        log.add("Error al leer puerto.");
        log.write();
        return std::nullopt;
    }
    log.write();
    return port;
}

std::optional<std::size_t> read_body_limit(const fs::path& folder, StartupLog& log) {
    constexpr std::size_t kDefaultMb = 32;
    const fs::path file = folder / "Servidor.ini";
    const auto value = ini::IniFile::load(file).get("Limites", "CuerpoMaximoMB");
    if (!value) {
        return kDefaultMb << 20;
    }
    // is_port_text refuses an empty value, so front() has a character to look at. It does accept
    // signs, which a size must not have.
    if (is_port_text(*value) && value->front() != '-' && value->front() != '+') {
        const int mb = std::stoi(*value);
        if (mb >= 1 && mb <= 1024) {
            // Megabytes to bytes: 32 becomes 33554432. Casting first makes the shift run in
            // std::size_t.
            return static_cast<std::size_t>(mb) << 20;
        }
    }
    log.add("Error al iniciar el servidor.");
    log.add("El tamaño máximo de petición es incorrecto. Valor actual: " + *value);
    log.add(
        "Verifique CuerpoMaximoMB en la sección [Limites] del archivo Servidor.ini "
        "(megabytes, de 1 a 1024).");
    log.write();
    return std::nullopt;
}

void write_heartbeat(const fs::path& file, const text::DateTime& now) {
    // Append mode keeps earlier heartbeats, and binary mode writes the CR LF below as it stands.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text::format_ddmmyyyy(now.date) << ' ' << text::format_hhmmss(now.time)
        << " Ejecutado servicio\r\n";
}

}  // namespace velmor::server
