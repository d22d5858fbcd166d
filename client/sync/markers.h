#pragma once
// Resume markers of the catalogue steps: "Sincronizaciones.ini" beside the program, one
// section per agent key, with the catalogue in progress, its last id, its second position and
// the road (incremental or blocks) that wrote it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmor::sync {

inline constexpr std::string_view kMarkersFile = "Sincronizaciones.ini";
inline constexpr std::string_view kAllCatalogues = "TODOS";

enum class Road { Incremental, Blocks };

struct Marker {
    std::string catalogo;  // "TODOS" when no step is in progress
    std::int64_t id = 0;
    std::int64_t num_registro = 0;
    std::string road;  // "INCREMENTAL", "BLOQUES", or empty for a marker of an older client
};

std::string_view road_name(Road road);

class MarkerFile {
  public:
    explicit MarkerFile(std::filesystem::path file);
    const std::filesystem::path& path() const { return file_; }
    bool exists() const;

    // Creates the file with an idle section when it does not exist, or writes it back
    // unchanged. Throws std::exception when it cannot be written.
    void create(std::string_view section) const;

    // RegistrarUltimoSincronizado: writes the three keys and the road into the section
    // (creating the file when it went missing). False with "Error al registrar último dato
    // sincronizado." + the message when the file cannot be written.
    bool Registrar(Road road, std::string_view catalogo, std::string_view section, std::int64_t id,
                   std::int64_t num_registro, std::string& error) const;
    // An idle marker (empty catalogue, zeros) for the section.
    bool Reiniciar(Road road, std::string_view section, std::string& error) const {
        return Registrar(road, "", section, 0, 0, error);
    }

    // ConsultarUltimoSincronizado: an empty or missing catalogue reads as "TODOS", an id or
    // count that is not a number as 0. False with "Error al consultar último dato
    // sincronizado.\r" + the message when the file cannot be read.
    bool Consultar(std::string_view section, Marker& marker, std::string& error) const;

  private:
    std::filesystem::path file_;
};

// The marker as one road sees it: a marker written by the other road is idle here.
Marker marker_for(Marker marker, Road road);
// Whether the step of that code runs under the marker: every step when it is idle.
bool step_runs(const Marker& marker, std::string_view code);

}  // namespace velmor::sync
