#pragma once
// Start-up of the server process: the start-up log, the port of "puerto.txt", the heartbeat.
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

// Appends "<date> <time> Ejecutado servicio" to the heartbeat file.
void write_heartbeat(const std::filesystem::path& file, const text::DateTime& now);

}  // namespace velmor::server
