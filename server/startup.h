#pragma once
// Start-up of the server process: the start-up log, the port of "puerto.txt", the heartbeat.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/dates.h"

namespace velmor::server {

// The start-up log "Log_Fecha_dd_mm_yy_Hora_hh_nn.txt" in the program folder. Every write
// replaces the file with all lines so far (Windows-1252, CR LF); lines also go to stderr.
class StartupLog {
  public:
    StartupLog(std::filesystem::path folder, const text::DateTime& now);
    // "Fecha_dd_mm_yy_Hora_hh_nn".
    static std::string stamp(const text::DateTime& now);

    void add(std::string line);
    void write() const;
    const std::filesystem::path& path() const { return path_; }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::filesystem::path path_;
    std::vector<std::string> lines_;
};

// Reads "puerto.txt" of the folder, logging as it goes. The port, or nullopt when the start-up
// must end (no file, unreadable, no line, a line that is not a port of 1 to 65535).
std::optional<int> read_port(const std::filesystem::path& folder, StartupLog& log);

// The largest request body the server takes, in bytes: "CuerpoMaximoMB" of section
// [Limites] in "Servidor.ini" of the folder, 32 MB when the file or key is missing. nullopt,
// logged, when the value is not a whole number of 1 to 1024.
std::optional<std::size_t> read_body_limit(const std::filesystem::path& folder, StartupLog& log);

// Appends "<date> <time> Ejecutado servicio" to the heartbeat file.
void write_heartbeat(const std::filesystem::path& file, const text::DateTime& now);

}  // namespace velmor::server
