/*
 * Checks which menu buttons are shown, how two moments are compared by day, which missing series
 * is reported, and how the device identifier and printer are saved. The menu and day tests work on
 * plain values. The other two create a local database in a temporary folder and attach to it, and
 * their steps build on one another, so their order matters. Creating a folder also points the
 * process at that folder's key store, so a stored printer is read from the folder created last.
 */
#include "client/shell/menu.h"

#include <gtest/gtest.h>

#include <map>

#include "client/client_error.h"
#include "client/device.h"
#include "client/settings.h"
#include "client/shell/device_settings.h"
#include "client_fixture.h"
#include "platform/registry/registry.h"
#include "platform/report/printers.h"

namespace velmor::client {
namespace {

using testing::ClientFolder;

// The menu of the settings' ActivarDepositos text, as the main window shows it at start.
std::map<std::string, bool> shown_for(std::string_view key, std::string_view flag,
                                      bool today = true) {
    // The flag goes in as the settings' text and comes back through deposits_enabled, so the exact
    // comparison with "S" is tested together with the menu.
    ClientSettings settings;
    settings.ActivarDepositos = flag;
    std::map<std::string, bool> shown;
    for (const MenuEntry& entry : kMenuEntries)
        shown[std::string(entry.caption)] =
            menu_entry_shown(entry, key, settings.deposits_enabled(), today);
    return shown;
}

TEST(Menu, ButtonsByAgentKeyDepositsFlagAndOperationDate) {
    // These five entries are expected whatever the agent key, the flag or the date.
    const std::map<std::string, bool> always{{"Fecha de operación", true},
                                             {"Cotizaciones", true},
                                             {"Liquidación", true},
                                             {"Sincronización", true},
                                             {"Centro de reportes", true}};
    struct Case {
        const char* key;
        const char* flag;
        bool today;
        bool agent;     // Clientes, Pedidos, Cobros, Visitas
        bool deposits;  // Nuevo depósito, Depósitos
        bool clientes;
    };
    // The agent's buttons need a key, the deposit buttons need a key and the flag "S", and
    // Clientes needs a key and today's operation date. With an empty key the flag makes no
    // difference.
    for (const Case& c : {
             Case{"", "S", true, false, false, false},
             Case{"A01", "S", true, true, true, true},
             Case{"A01", "s", true, true, false, true},  // compared exactly
             Case{"A01", "N", true, true, false, true},
             Case{"A01", "S", false, true, true, false},  // another day hides Clientes alone
             Case{"", "S", false, false, false, false},
         }) {
        std::map<std::string, bool> expected = always;
        for (const char* b : {"Pedidos", "Cobros", "Visitas"})
            expected[b] = c.agent;
        expected["Clientes"] = c.clientes;
        expected["Nuevo depósito"] = c.deposits;
        expected["Depósitos"] = c.deposits;
        // Whole maps are compared, so an entry added to the menu or renamed fails here until the
        // expected lists follow.
        EXPECT_EQ(shown_for(c.key, c.flag, c.today), expected)
            << "key '" << c.key << "' flag " << c.flag << " today " << c.today;
    }
}

TEST(Menu, SameDayComparesTheDatesOnly) {
    const text::DateTime morning{{2026, 12, 19}, {8, 0, 0, 0}};
    EXPECT_TRUE(same_day(morning, {{2026, 12, 19}, {23, 59, 59, 999}}));
    EXPECT_FALSE(same_day(morning, {{2026, 12, 18}, {8, 0, 0, 0}}));
    // The day number is 19 in both dates, so month and year must be compared too.
    EXPECT_FALSE(same_day(morning, {{2027, 1, 19}, {8, 0, 0, 0}}));
}

// Orders are checked before collections and only the first missing series is told. With neither
// present, the message is the one for orders.
TEST(Menu, SeriesCheck) {
    ClientFolder folder;
    folder.create_database(true);
    db::Attachment database = db::Attachment::attach(folder.database_file().string());
    EXPECT_EQ(VerificaSeries(database), std::string(kMissingOrderSeries));
    ClientFolder::execute(
        database, "INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('', 0, 'P')");
    // A row of the right type is not enough: with a blank series it counts as missing.
    EXPECT_EQ(VerificaSeries(database), std::string(kMissingOrderSeries));
    ClientFolder::execute(database, "UPDATE KXRUTA_FOLIO SET SERIE = 'PA' WHERE TIPO = 'P'");
    EXPECT_EQ(VerificaSeries(database), std::string(kMissingCollectionSeries));
    ClientFolder::execute(
        database, "INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('CA', 0, 'C')");
    // No message means that both series are in place.
    EXPECT_EQ(VerificaSeries(database), std::nullopt);
}

TEST(DeviceSave, IdentifierThenPrinter) {
    ClientFolder folder;
    folder.create_database(true);
    db::Attachment database = db::Attachment::attach(folder.database_file().string());
    const std::vector<std::string> installed{"PDF", "Oficina"};

    // A printer that is not installed: the identifier is kept all the same.
    DeviceSave save = GuardaIdentificadorEImpresora(database, "07", "Otra", installed);
    EXPECT_TRUE(save.identifier_saved);
    EXPECT_FALSE(save.printer_saved);
    ASSERT_EQ(save.notices.size(), 1u);
    EXPECT_EQ(save.notices[0].text, kInvalidPrinter);
    EXPECT_EQ(CargaIdentificador(database), "07");
    // The key store of this new folder holds no printer yet, so reading one throws; this shows
    // that the refused "Otra" was not written.
    EXPECT_THROW(report::stored_printer(report::kClientPrinterKey), registry::RegistryError);

    save = GuardaIdentificadorEImpresora(database, "08", "pdf", installed);
    EXPECT_TRUE(save.printer_saved);
    ASSERT_EQ(save.notices.size(), 1u);
    EXPECT_EQ(save.notices[0].text, kIdentifierAndPrinterSaved);
    EXPECT_EQ(CargaIdentificador(database), "08");
    // The printer was asked for as "pdf" and matched without regard to case, but the name stored
    // is the one in the installed list.
    EXPECT_EQ(report::stored_printer(report::kClientPrinterKey), "PDF");  // as listed

    // A database without the settings table: nothing saved, both messages.
    ClientFolder old;
    // Without the upgrade the database stays at its starting schema.
    old.create_database();
    db::Attachment version0 = db::Attachment::attach(old.database_file().string());
    save = GuardaIdentificadorEImpresora(version0, "09", "PDF", installed);
    EXPECT_FALSE(save.identifier_saved);
    ASSERT_EQ(save.notices.size(), 2u);
    // Only the beginning of the message is compared, since rfind from position 0 answers 0 just
    // when the text starts with it; whatever follows is left open.
    EXPECT_EQ(save.notices[0].text.rfind("Error al guardar identificador.", 0), 0u);
    EXPECT_EQ(save.notices[1].text, kIdentifierNotSaved);
}

}  // namespace
}  // namespace velmor::client
