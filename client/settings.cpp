/*
 * Loads the client's settings from an INI file, derives texts and price-list answers from them,
 * and writes a few keys back. load_settings() walks a table that ties each key to its member, then
 * adjusts the company name. The other methods work on the loaded values alone, while
 * write_handshake_keys() goes to the file again and leaves loaded settings untouched, so a caller
 * holding a ClientSettings has to update it or load it anew.
 */
#include "client/settings.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "platform/files/files.h"
#include "platform/ini/ini.h"

namespace velmor::client {
namespace {

namespace fs = std::filesystem;

// Keys and their fields, in the order the client reads them.
using Field = std::string ClientSettings::*;
// A new setting needs an entry here as well as its member, or it keeps its default whatever the
// file says. The array size must match the entries: with a larger one the spare elements would
// hold null member pointers, which load_settings() would dereference.
constexpr std::array<std::pair<std::string_view, Field>, 38> kKeys{{
    {"LR", &ClientSettings::LR},
    {"SERVIDOR", &ClientSettings::SERVIDOR},
    {"DATOS", &ClientSettings::DATOS},
    {"EMPRESA", &ClientSettings::EMPRESA},
    {"USUARIO", &ClientSettings::USUARIO},
    {"PASSWD", &ClientSettings::PASSWD},
    {"IPservidor", &ClientSettings::IPservidor},
    {"ClaveAgente", &ClientSettings::ClaveAgente},
    {"MostrarImgVelmor", &ClientSettings::MostrarImgVelmor},
    {"NomEmpresa", &ClientSettings::NomEmpresa},
    {"MostExistencia", &ClientSettings::MostExistencia},
    {"MostPrecios", &ClientSettings::MostPrecios},
    {"NuevoCliente", &ClientSettings::NuevoCliente},
    {"NuevoConsignatario", &ClientSettings::NuevoConsignatario},
    {"ModificarDscto", &ClientSettings::ModificarDscto},
    {"MinDscto", &ClientSettings::MinDscto},
    {"MaxDscto", &ClientSettings::MaxDscto},
    {"AutCobros", &ClientSettings::AutCobros},
    {"ActivarDepositos", &ClientSettings::ActivarDepositos},
    {"SustituirEspaciosBusqueda", &ClientSettings::SustituirEspaciosBusqueda},
    {"UsarImpresora", &ClientSettings::UsarImpresora},
    {"UsarUltimaBusqueda", &ClientSettings::UsarUltimaBusqueda},
    {"UsarLimiteCredito", &ClientSettings::UsarLimiteCredito},
    {"MostrarPreciosExistencias", &ClientSettings::MostrarPreciosExistencias},
    {"HabilitarLCB", &ClientSettings::HabilitarLCB},
    {"ForzarEntradaLCB", &ClientSettings::ForzarEntradaLCB},
    {"PrecioUnitarioCIva", &ClientSettings::PrecioUnitarioCIva},
    {"ModificarPrecioUnitario", &ClientSettings::ModificarPrecioUnitario},
    {"PreEmpresaPos1NoMostrar", &ClientSettings::PreEmpresaPos1NoMostrar},
    {"PreEmpresaPos2NoMostrar", &ClientSettings::PreEmpresaPos2NoMostrar},
    {"PreEmpresaPos3NoMostrar", &ClientSettings::PreEmpresaPos3NoMostrar},
    {"PreEmpresaPos4NoMostrar", &ClientSettings::PreEmpresaPos4NoMostrar},
    {"PreEmpresaPos5NoMostrar", &ClientSettings::PreEmpresaPos5NoMostrar},
    {"SincronizarAlmacenes", &ClientSettings::SincronizarAlmacenes},
    {"InhabilitarIniOpeMensual", &ClientSettings::InhabilitarIniOpeMensual},
    {"DiaCorteMensual", &ClientSettings::DiaCorteMensual},
    {"CapturaRapida", &ClientSettings::CapturaRapida},
    {"EjecutarNVeces", &ClientSettings::EjecutarNVeces},
}};

using text::ascii_upper;

}  // namespace

std::string ClientSettings::database_name() const {
    // No separator is put between DATOS and EMPRESA, so DATOS must end with its own. LR "R",
    // SERVIDOR "srv", DATOS "/data/" and EMPRESA "a.fdb" give "srv:/data/a.fdb"; with another LR
    // the result is "/data/a.fdb".
    return (remote_database() ? SERVIDOR + ":" : std::string()) + DATOS + EMPRESA;
}

std::string ClientSettings::title() const {
    return NomEmpresa.empty() ? "Velmor en Ruta" : NomEmpresa;
}

std::string ClientSettings::main_caption() const {
    return NomEmpresa.empty() ? "Módulo Velmor Ruta V3.02.00" : NomEmpresa + " V3.00.03";
}

const std::string* ClientSettings::price_list_flag(int list) const {
    const std::array<const std::string*, 5> flags{
        &PreEmpresaPos1NoMostrar, &PreEmpresaPos2NoMostrar, &PreEmpresaPos3NoMostrar,
        &PreEmpresaPos4NoMostrar, &PreEmpresaPos5NoMostrar};
    // Lists count from 1 and the array from 0, so list 5 takes flags[4]. Lists 0 and 6 give null,
    // which both callers turn into false.
    return list >= 1 && list <= 5 ? flags[static_cast<std::size_t>(list - 1)] : nullptr;
}

bool ClientSettings::price_list_hidden(int list) const {
    const std::string* flag = price_list_flag(list);
    return flag && *flag == "S";
}

// Not the opposite of price_list_hidden(): a flag that is neither "S" nor "N", or a list outside 1
// to 5, makes both return false.
bool ClientSettings::price_list_counts_for_minimum(int list) const {
    const std::string* flag = price_list_flag(list);
    return flag && *flag == "N";
}

std::optional<ClientSettings> load_settings(const fs::path& file) {
    const ini::IniFile ini = ini::IniFile::load(file);
    if (!ini.exists())
        return std::nullopt;
    ClientSettings settings;
    for (const auto& [key, field] : kKeys) {
        if (auto value = ini.get(kSettingsSection, key))
            settings.*field = std::move(*value);
    }
    // Has to follow the loop, once the name is loaded. The match ignores ASCII case and also works
    // inside a word: "Mi Ruta" and "Frutas" are both cleared, and title() then falls back to its
    // fixed text.
    if (ascii_upper(settings.NomEmpresa).find("RUTA") != std::string::npos) {
        settings.NomEmpresa.clear();
    }
    return settings;
}

fs::path settings_path() {
    return files::beside_program(kSettingsFile);
}

void write_handshake_keys(const fs::path& file, const HandshakeKeys& keys) {
    // The whole file is loaded first because save() writes from this object; the changes below
    // stay in memory until then.
    ini::IniFile ini = ini::IniFile::load(file);
    if (!ini.exists())
        return;
    ini.set(kSettingsSection, "ClaveAgente", keys.ClaveAgente);
    ini.set(kSettingsSection, "AutCobros", keys.AutCobros);
    ini.set(kSettingsSection, "ActivarDepositos", keys.ActivarDepositos);
    if (keys.SincronizarAlmacenes)
        ini.set(kSettingsSection, "SincronizarAlmacenes", *keys.SincronizarAlmacenes);
    ini.save(file, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace velmor::client
