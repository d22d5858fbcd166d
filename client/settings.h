#pragma once
// "Conexion.ini" as the client reads it (section CONEXION), the values the whole program
// reads during one run, and the four keys the agent handshake writes back.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/dates.h"

namespace velmor::client {

inline constexpr std::string_view kSettingsFile = "Conexion.ini";
inline constexpr std::string_view kSettingsSection = "CONEXION";

// Every key the client reads, with its default. Flags are one-letter texts compared exactly.
struct ClientSettings {
    // Connection.
    std::string LR;
    std::string SERVIDOR;
    std::string DATOS;
    std::string EMPRESA;
    std::string USUARIO;
    std::string PASSWD;  // ciphered, as stored

    // Program-wide switches, in the order they are read.
    std::string IPservidor;
    std::string ClaveAgente;
    std::string MostrarImgVelmor = "S";
    std::string NomEmpresa;  // empty when its upper-case form contains "RUTA"
    std::string MostExistencia = "S";
    std::string MostPrecios = "S";
    std::string NuevoCliente = "N";
    std::string NuevoConsignatario = "N";
    std::string ModificarDscto = "N";
    std::string MinDscto = "0";
    std::string MaxDscto = "0";
    std::string AutCobros = "0";
    std::string ActivarDepositos = "N";
    std::string SustituirEspaciosBusqueda = "N";
    std::string UsarImpresora = "S";
    std::string UsarUltimaBusqueda = "N";
    std::string UsarLimiteCredito = "N";
    std::string MostrarPreciosExistencias = "N";
    std::string HabilitarLCB = "N";
    std::string ForzarEntradaLCB = "N";
    std::string PrecioUnitarioCIva = "N";
    std::string ModificarPrecioUnitario = "N";
    std::string PreEmpresaPos1NoMostrar = "N";
    std::string PreEmpresaPos2NoMostrar = "N";
    std::string PreEmpresaPos3NoMostrar = "N";
    std::string PreEmpresaPos4NoMostrar = "N";
    std::string PreEmpresaPos5NoMostrar = "N";
    std::string SincronizarAlmacenes = "N";
    std::string InhabilitarIniOpeMensual = "N";
    std::string DiaCorteMensual = "1";
    std::string CapturaRapida = "N";
    std::string EjecutarNVeces = "N";

    // (LR = "R" ? SERVIDOR + ":" : "") + DATOS + EMPRESA.
    std::string database_name() const;
    // Title label of the windows: NomEmpresa, or the design text when it is empty.
    std::string title() const;
    // Caption of the main window.
    std::string main_caption() const;
    // Price list 1 to 5 hidden by PreEmpresaPosNNoMostrar ("S").
    bool price_list_hidden(int list) const;
    // Price list 1 to 5 counted by the minimum-price rule: its PreEmpresaPosNNoMostrar is "N".
    bool price_list_counts_for_minimum(int list) const;

    // What each flag means. Most test for "S"; the ones noted test for "N", so any other
    // value acts as the opposite.
    bool remote_database() const { return LR == "R"; }
    bool shows_customer_logo() const { return MostrarImgVelmor == "N"; }
    bool shows_warehouse_stock() const { return MostExistencia == "S"; }
    bool shows_price_lists() const { return MostPrecios == "S"; }
    bool allows_new_customer() const { return NuevoCliente == "S"; }
    bool allows_new_consignee() const { return NuevoConsignatario == "S"; }
    bool discount_editable() const { return ModificarDscto == "S"; }
    bool collections_allowed() const { return AutCobros == "S"; }
    bool deposits_enabled() const { return ActivarDepositos == "S"; }
    bool search_blanks_to_wildcards() const { return SustituirEspaciosBusqueda == "S"; }
    bool prints_tickets() const { return UsarImpresora == "S"; }
    bool keeps_last_search() const { return UsarUltimaBusqueda == "S"; }
    bool applies_credit_limit() const { return UsarLimiteCredito == "S"; }
    bool shows_prices_and_stock() const { return MostrarPreciosExistencias == "S"; }
    bool barcode_reader_enabled() const { return HabilitarLCB == "S"; }
    bool barcode_entry_forced() const { return ForzarEntradaLCB == "S"; }
    // The price rules test for "N"; the notice label is shown only for "S".
    bool prices_include_tax() const { return PrecioUnitarioCIva != "N"; }
    bool shows_tax_included_notice() const { return PrecioUnitarioCIva == "S"; }
    bool unit_price_editable() const { return ModificarPrecioUnitario == "S"; }
    bool synchronises_warehouses() const { return SincronizarAlmacenes == "S"; }
    // Tests for "N".
    bool monthly_guard_disabled() const { return InhabilitarIniOpeMensual != "N"; }
    // Tests for "N".
    bool quick_capture() const { return CapturaRapida != "N"; }
    bool single_instance() const { return EjecutarNVeces == "N"; }

  private:
    const std::string* price_list_flag(int list) const;
};

// Reads the file; nullopt when it does not exist. Missing keys keep their defaults.
std::optional<ClientSettings> load_settings(const std::filesystem::path& file);

// The file beside the program.
std::filesystem::path settings_path();

// The keys the agent handshake writes back; the other lines of the file stay as they were.
// SincronizarAlmacenes is written only when given (the documents-only run leaves it). A missing
// file is not created. The file is written with mode 0600, since it holds the (ciphered)
// password.
struct HandshakeKeys {
    std::string ClaveAgente;
    std::string AutCobros;
    std::string ActivarDepositos;
    std::optional<std::string> SincronizarAlmacenes;
};
void write_handshake_keys(const std::filesystem::path& file, const HandshakeKeys& keys);

// Values the whole program reads during one run: the settings as read at start-up and the
// values that are not stored anywhere.
struct ProgramValues {
    ClientSettings settings;
    text::DateTime FechaOperacion;
    std::string NoSerie;
    std::string Autorizado = "N";
    std::string UltimaBusqueda;
    int AltoBarraTareas = 0;
};

}  // namespace velmor::client
