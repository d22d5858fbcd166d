/*
 * Keeps the resume point of a synchronisation in an INI file, so that a later run can pick up the
 * catalogue and position where the last one stopped. Registrar overwrites one section and
 * Consultar reads it back. The result is meant to pass through marker_for, which discards progress
 * made by the other road, and then through step_runs, which picks the steps to run. Nothing is
 * cached between calls: the file on disk is the only state.
 */
#include "client/sync/markers.h"

#include "platform/files/files.h"
#include "platform/ini/ini.h"
#include "platform/text/numbers.h"

namespace velmor::sync {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kMode =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// Keys of a section.
constexpr std::string_view kCatalogo = "CATALOGO";
constexpr std::string_view kId = "ID";
constexpr std::string_view kNumRegistro = "NUM_REGISTRO";
constexpr std::string_view kRoad = "CAMINO";

std::int64_t number_or_zero(const ini::IniFile& file, std::string_view section,
                            std::string_view key) {
    // The "0" covers a missing key and value_or covers text that does not parse, so both give 0.
    return text::parse_int(file.read(section, key, "0")).value_or(0);
}

}  // namespace

std::string_view road_name(Road road) {
    return road == Road::Incremental ? "INCREMENTAL" : "BLOQUES";
}

MarkerFile::MarkerFile(fs::path file) : file_(std::move(file)) {}

bool MarkerFile::exists() const {
    std::error_code ec;
    return fs::exists(file_, ec);
}

void MarkerFile::create(std::string_view section) const {
    if (exists()) {
        // Written back as it is: a file that cannot be written shows here.
        ini::IniFile::load(file_).save(file_, kMode);
        return;
    }
    ini::IniFile file;
    file.set(section, kCatalogo, "");
    file.set(section, kId, "0");
    file.set(section, kNumRegistro, "0");
    file.save(file_, kMode);
}

bool MarkerFile::Registrar(Road road, std::string_view catalogo, std::string_view section,
                           std::int64_t id, std::int64_t num_registro, std::string& error) const {
    try {
        // The whole file is loaded first so that saving keeps the other sections.
        ini::IniFile file = ini::IniFile::load(file_);
        file.set(section, kCatalogo, catalogo);
        file.set(section, kId, text::format_int(id));
        file.set(section, kNumRegistro, text::format_int(num_registro));
        // An idle marker gets no road, so marker_for passes it unchanged to either road.
        file.set(section, kRoad, catalogo.empty() ? std::string_view() : road_name(road));
        file.save(file_, kMode);
        return true;
    } catch (const std::exception& e) {
        error = std::string("Error al registrar último dato sincronizado.") + e.what();
        return false;
    }
}

bool MarkerFile::Consultar(std::string_view section, Marker& marker, std::string& error) const {
    try {
        marker = Marker{};
        if (!exists()) {
            marker.catalogo.clear();
            return true;
        }
        files::read_file(file_);  // throws when the file cannot be read
        const ini::IniFile file = ini::IniFile::load(file_);
        marker.catalogo = file.read(section, kCatalogo);
        if (marker.catalogo.empty()) {
            marker.catalogo = kAllCatalogues;
        }
        marker.id = number_or_zero(file, section, kId);
        marker.num_registro = number_or_zero(file, section, kNumRegistro);
        marker.road = file.read(section, kRoad);
        return true;
    } catch (const std::exception& e) {
        error = std::string("Error al consultar último dato sincronizado.\r") + e.what();
        return false;
    }
}

Marker marker_for(Marker marker, Road road) {
    if (!marker.road.empty() && marker.road != road_name(road)) {
        marker = Marker{std::string(kAllCatalogues), 0, 0, {}};
    }
    return marker;
}

bool step_runs(const Marker& marker, std::string_view code) {
    // While a catalogue is named, the steps before and after it are both skipped.
    return marker.catalogo == kAllCatalogues || marker.catalogo == code;
}

}  // namespace velmor::sync
