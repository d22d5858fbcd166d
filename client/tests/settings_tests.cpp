/*
 * Checks how the client's settings are loaded from Conexion.ini, turned into names, titles and
 * yes/no flags, and partly written back after a handshake. Tests that need a file work in a
 * temporary folder, on text they write themselves or on the sample file; the rest set fields on a
 * default ClientSettings and call its accessors. The write-back tests load the file again, so they
 * exercise writer and reader together. Values are mostly compared exactly, because a lower-case
 * "s" can mean something other than "S".
 */
#include "client/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "testing/environment.h"
#include "testing/temp_dir.h"

namespace velmor::client {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

fs::path sample_file() {
    return testkit::source_dir() / "client/tests/data/Conexion.ini";
}

// A missing file yields an empty optional, not a set of defaults, so a caller can tell it from a
// file that merely lacks keys.
TEST(ClientSettings, MissingFileGivesNothing) {
    TempDir dir;
    EXPECT_FALSE(load_settings(dir.path() / "Conexion.ini").has_value());
}

TEST(ClientSettings, AbsentKeysTakeTheirDefaults) {
    TempDir dir;
    // The file holds just the section header, so every value checked below comes from a default.
    // The header ends in CRLF, which the reader has to accept.
    testkit::write_file(dir.path() / "Conexion.ini", "[CONEXION]\r\n");
    const ClientSettings s = load_settings(dir.path() / "Conexion.ini").value();
    const ClientSettings defaults;
    EXPECT_EQ(s.MostrarImgVelmor, "S");
    EXPECT_EQ(s.MostExistencia, "S");
    EXPECT_EQ(s.MostPrecios, "S");
    EXPECT_EQ(s.UsarImpresora, "S");
    EXPECT_EQ(s.AutCobros, "0");
    EXPECT_EQ(s.MinDscto, "0");
    EXPECT_EQ(s.DiaCorteMensual, "1");
    EXPECT_EQ(s.EjecutarNVeces, "N");
    EXPECT_EQ(s.SincronizarAlmacenes, "N");
    EXPECT_EQ(s.CapturaRapida, "N");
    EXPECT_TRUE(s.ClaveAgente.empty());
    EXPECT_TRUE(s.LR.empty());
    EXPECT_EQ(s.database_name(), "");
    EXPECT_EQ(s.title(), "Velmor en Ruta");
    // With no company name the caption falls back to a text of its own, different from the one
    // title() uses.
    EXPECT_EQ(s.main_caption(), "Módulo Velmor Ruta V3.02.00");
    EXPECT_EQ(s.PrecioUnitarioCIva, defaults.PrecioUnitarioCIva);
}

TEST(ClientSettings, ReadsKeysWithoutRegardToCaseAndFlagsVerbatim) {
    const ClientSettings s = load_settings(sample_file()).value();
    EXPECT_EQ(s.USUARIO, "SYSDBA");
    EXPECT_EQ(s.ClaveAgente, "A01");  // written "clavEAgente"; another section is not read
    EXPECT_EQ(s.IPservidor, "https://ventas.example/");
    EXPECT_EQ(s.AutCobros, "s");  // kept as written: only "S" allows collections
    EXPECT_EQ(s.MinDscto, "2.5");
    EXPECT_EQ(s.database_name(), "/datos/RUTA.FDB");  // LR=L ignores Servidor
    EXPECT_EQ(s.title(), "Distribuidora Norte");
    EXPECT_EQ(s.main_caption(), "Distribuidora Norte V3.00.03");
}

// The name is SERVIDOR, a colon, DATOS and EMPRESA when LR is exactly "R"; with "L", "r" or an
// empty LR the server is left out. DATOS and EMPRESA are joined as they stand, so DATOS has to
// bring its own final separator: "C:\Datos" and "RUTA.FDB" give "C:\DatosRUTA.FDB".
TEST(ClientSettings, DatabaseName) {
    struct Case {
        const char* lr;
        const char* servidor;
        const char* datos;
        const char* empresa;
        const char* name;
    };
    const Case cases[] = {
        {"L", "srv", "C:\\Datos\\", "RUTA.FDB", "C:\\Datos\\RUTA.FDB"},
        {"R", "srv", "C:\\Datos\\", "RUTA.FDB", "srv:C:\\Datos\\RUTA.FDB"},
        {"r", "srv", "/datos/", "ruta.fdb", "/datos/ruta.fdb"},
        {"", "srv", "C:\\Datos", "RUTA.FDB", "C:\\DatosRUTA.FDB"},
    };
    for (const Case& c : cases) {
        ClientSettings s;
        s.LR = c.lr;
        s.SERVIDOR = c.servidor;
        s.DATOS = c.datos;
        s.EMPRESA = c.empresa;
        EXPECT_EQ(s.database_name(), c.name) << c.lr << " " << c.datos;
    }
}

// The three names hold "ruta" in different letter case and place, once inside the longer word
// "RUTAS". Loading must drop each of them, and title() then uses its default text.
TEST(ClientSettings, CompanyNameHoldingRutaIsTreatedAsEmpty) {
    for (const char* name : {"Ventas en ruta", "RUTAS DEL NORTE", "Distribuidora Ruta"}) {
        TempDir dir;
        testkit::write_file(dir.path() / "Conexion.ini",
                            std::string("[CONEXION]\nNomEmpresa=") + name + "\n");
        const ClientSettings s = load_settings(dir.path() / "Conexion.ini").value();
        EXPECT_TRUE(s.NomEmpresa.empty()) << name;
        EXPECT_EQ(s.title(), "Velmor en Ruta");
    }
}

// Position 2 holds "S" and is hidden; position 4 holds "s", which neither hides the list nor lets
// it count for the minimum price. Position 1 keeps its default and does count. Positions 0 and 6
// do not count either, and 6 is not reported as hidden.
TEST(ClientSettings, PriceListSwitchesAreExact) {
    ClientSettings s;
    s.PreEmpresaPos2NoMostrar = "S";
    s.PreEmpresaPos4NoMostrar = "s";
    EXPECT_FALSE(s.price_list_hidden(1));
    EXPECT_TRUE(s.price_list_hidden(2));
    EXPECT_FALSE(s.price_list_hidden(4));
    EXPECT_FALSE(s.price_list_hidden(6));
    // Only an exact "N" counts for the minimum price.
    EXPECT_TRUE(s.price_list_counts_for_minimum(1));
    EXPECT_FALSE(s.price_list_counts_for_minimum(2));
    EXPECT_FALSE(s.price_list_counts_for_minimum(4));
    EXPECT_FALSE(s.price_list_counts_for_minimum(0));
    EXPECT_FALSE(s.price_list_counts_for_minimum(6));
}

// Each flag reads its own key; "s" stands for any value that is neither "S" nor "N".
TEST(ClientSettings, FlagAccessorsReadTheirKeyExactly) {
    using Flag = bool (ClientSettings::*)() const;
    // One row pairs a settings field with the accessor that reads it, then gives the results
    // expected for "S", for "N", for "s" and for the untouched default.
    struct Case {
        std::string ClientSettings::*field;
        Flag flag;
        bool on_s, on_n, on_other, by_default;
    };
    using S = ClientSettings;
    // Rows with true under "s" belong to flags that anything but "N" turns on. PrecioUnitarioCIva
    // feeds two accessors that differ there: with "s" prices include tax, yet the notice is not
    // shown. MostrarImgVelmor works in reverse, since "N" is what shows the customer's logo.
    const Case cases[] = {
        {&S::LR, &S::remote_database, false, false, false, false},
        {&S::MostrarImgVelmor, &S::shows_customer_logo, false, true, false, false},
        {&S::MostExistencia, &S::shows_warehouse_stock, true, false, false, true},
        {&S::MostPrecios, &S::shows_price_lists, true, false, false, true},
        {&S::NuevoCliente, &S::allows_new_customer, true, false, false, false},
        {&S::NuevoConsignatario, &S::allows_new_consignee, true, false, false, false},
        {&S::ModificarDscto, &S::discount_editable, true, false, false, false},
        {&S::AutCobros, &S::collections_allowed, true, false, false, false},
        {&S::ActivarDepositos, &S::deposits_enabled, true, false, false, false},
        {&S::SustituirEspaciosBusqueda, &S::search_blanks_to_wildcards, true, false, false, false},
        {&S::UsarImpresora, &S::prints_tickets, true, false, false, true},
        {&S::UsarUltimaBusqueda, &S::keeps_last_search, true, false, false, false},
        {&S::UsarLimiteCredito, &S::applies_credit_limit, true, false, false, false},
        {&S::MostrarPreciosExistencias, &S::shows_prices_and_stock, true, false, false, false},
        {&S::HabilitarLCB, &S::barcode_reader_enabled, true, false, false, false},
        {&S::ForzarEntradaLCB, &S::barcode_entry_forced, true, false, false, false},
        {&S::PrecioUnitarioCIva, &S::prices_include_tax, true, false, true, false},
        {&S::PrecioUnitarioCIva, &S::shows_tax_included_notice, true, false, false, false},
        {&S::ModificarPrecioUnitario, &S::unit_price_editable, true, false, false, false},
        {&S::SincronizarAlmacenes, &S::synchronises_warehouses, true, false, false, false},
        {&S::InhabilitarIniOpeMensual, &S::monthly_guard_disabled, true, false, true, false},
        {&S::CapturaRapida, &S::quick_capture, true, false, true, false},
        {&S::EjecutarNVeces, &S::single_instance, false, true, false, true},
    };
    for (const Case& c : cases) {
        // Adds the row's index to a failure message, as the rows carry no name.
        SCOPED_TRACE(&c - cases);
        // A new object for each row lets the default be checked before the loop below overwrites
        // the field.
        ClientSettings s;
        EXPECT_EQ((s.*c.flag)(), c.by_default);
        const std::pair<const char*, bool> values[] = {
            {"S", c.on_s}, {"N", c.on_n}, {"s", c.on_other}};
        for (const auto& [value, expected] : values) {
            s.*c.field = value;
            EXPECT_EQ((s.*c.flag)(), expected) << "value " << value;
        }
    }
    // LR is turned on by "R", a value the table does not try, so its true case is checked here.
    ClientSettings remote;
    remote.LR = "R";
    EXPECT_TRUE(remote.remote_database());
}

// The first value goes to ClaveAgente, the middle two to AutCobros and ActivarDepositos, and the
// last to SincronizarAlmacenes.
TEST(ClientSettings, HandshakeWriteBackKeepsTheOtherLinesAndIsPrivate) {
    TempDir dir;
    const fs::path file = dir.path() / "Conexion.ini";
    // Works on a copy, since the write-back changes the file in place and other tests read the
    // sample.
    fs::copy_file(sample_file(), file);
    write_handshake_keys(file, {"B07", "S", "S", "N"});

    const ClientSettings s = load_settings(file).value();
    EXPECT_EQ(s.ClaveAgente, "B07");
    EXPECT_EQ(s.AutCobros, "S");
    EXPECT_EQ(s.ActivarDepositos, "S");
    EXPECT_EQ(s.SincronizarAlmacenes, "N");
    EXPECT_EQ(s.PASSWD, "placeholder");
    EXPECT_EQ(s.NomEmpresa, "Distribuidora Norte");

    // The raw text is searched because the loaded settings show neither comments nor the keys of
    // other sections.
    const std::string text = files::read_file(file).value();
    EXPECT_NE(text.find("; Written by the connection tool"), std::string::npos);
    EXPECT_NE(text.find("ClaveAgente=no es esta"), std::string::npos);  // other section intact
    // The comparison is exact: read and write for the owner, and a single group or other bit fails
    // it. The mask leaves out the set-id and sticky bits.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ClientSettings, HandshakeWriteBackNeverCreatesTheFile) {
    TempDir dir;
    const fs::path file = dir.path() / "Conexion.ini";
    write_handshake_keys(file, {"C3", "0", "N", "S"});
    EXPECT_FALSE(fs::exists(file));
}

// The first write puts a known "S" in SincronizarAlmacenes. The second passes nullopt for it,
// which must leave that "S" alone while the other keys change.
TEST(ClientSettings, HandshakeWriteBackWithoutWarehouseKeyLeavesIt) {
    TempDir dir;
    const fs::path file = dir.path() / "Conexion.ini";
    fs::copy_file(sample_file(), file);
    write_handshake_keys(file, {"B07", "S", "S", "S"});
    write_handshake_keys(file, {"B08", "N", "N", std::nullopt});
    const ClientSettings s = load_settings(file).value();
    EXPECT_EQ(s.ClaveAgente, "B08");
    EXPECT_EQ(s.AutCobros, "N");
    EXPECT_EQ(s.SincronizarAlmacenes, "S");
}

TEST(ClientSettings, FileBesideTheProgram) {
    TempDir dir;
    // settings_path() takes no argument and builds on the program folder, so the folder has to be
    // set first.
    files::set_program_dir(dir.path());
    EXPECT_EQ(settings_path(), dir.path() / "Conexion.ini");
}

}  // namespace
}  // namespace velmor::client
