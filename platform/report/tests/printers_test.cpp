/*
 * Checks how a stored printer name is matched against the installed printers, that the client and
 * office values stay apart, and that a real queue is listed and can be chosen. The fixture points
 * VELMOR_REGISTRY at a file in a temporary folder, so that what store_printer writes is read back
 * within the same test only. The last test needs a CUPS daemon named by two environment variables
 * and is skipped without them.
 */
#include "platform/report/printers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace velmor::report;

// A key store of its own per test.
class PrinterList : public ::testing::Test {
  protected:
    // Runs before the test body, so each test starts with no printer stored; the null case and the
    // expected RegistryError below depend on that.
    void SetUp() override { setenv("VELMOR_REGISTRY", (dir_ / "registry.ini").c_str(), 1); }
    void TearDown() override { unsetenv("VELMOR_REGISTRY"); }
    velmor::testkit::TempDir tmp_{"printers"};
    // Has to stay below tmp_: members are initialised in order of declaration, and this one reads
    // its path.
    const fs::path dir_ = tmp_.path();
};

TEST_F(PrinterList, ChoiceFollowsTheStoredValue) {
    const std::vector<std::string> installed{"Ticket80", "Oficina", "PDF"};
    struct Case {
        const char* stored;  // nullptr: no value
        int selected;
        const char* text;
    };
    // The cases share one store and nothing clears it between them, so the case without a value
    // has to come first.
    const Case cases[] = {
        {nullptr, -1, "Seleccione una impresora"},
        {"Oficina", 1, ""},
        {"oFICINA", 1, ""},    // letter case does not matter
        {"Retirada", -1, ""},  // no longer installed: nothing selected, no notice text
    };
    for (const Case& c : cases) {
        if (c.stored != nullptr) {
            store_printer(kClientPrinterKey, c.stored);
        }
        const PrinterChoice choice = printer_choice(installed, kClientPrinterKey);
        EXPECT_EQ(choice.names, installed);
        EXPECT_EQ(choice.selected, c.selected) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(choice.text, c.text) << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(PrinterList, ClientAndOfficeValuesAreIndependent) {
    store_printer(kOfficePrinterKey, "Oficina");
    EXPECT_THROW(static_cast<void>(stored_printer(kClientPrinterKey)),
                 velmor::registry::RegistryError);
    store_printer(kClientPrinterKey, "Ticket80");
    EXPECT_EQ(stored_printer(kClientPrinterKey), "Ticket80");
    // The office value is written under another spelling of its key.
    velmor::registry::SetRegistryData(velmor::registry::RootKey::LocalMachine,
                                      "\\Software\\Travenlux", std::string("Caja"),
                                      velmor::registry::kTypeString, kPrinterValue);
    EXPECT_EQ(stored_printer(kOfficePrinterKey), "Caja");
    // The answer has the installed spelling, not the one asked for, and whole names are compared:
    // "Caja2" does not find "Caja".
    EXPECT_EQ(find_printer({"Caja", "PDF"}, "CAJA"), "Caja");
    EXPECT_EQ(find_printer({"Caja", "PDF"}, "Caja2"), std::nullopt);
}

// The printers of a real CUPS daemon (scripts/cupsserver).
TEST_F(PrinterList, ListsTheQueuesOfThePrintingSystem) {
    const char* server = std::getenv("CUPS_SERVER");
    const char* queue = std::getenv("VELMOR_CUPS_PRINTER");
    if (server == nullptr || queue == nullptr) {
        GTEST_SKIP() << "no CUPS daemon (CUPS_SERVER, VELMOR_CUPS_PRINTER; scripts/cupsserver)";
    }
    const std::vector<std::string> names = installed_printers();
    EXPECT_NE(std::find(names.begin(), names.end(), queue), names.end());
    std::string lower(queue);
    // The name is stored in lower case to show that the choice still lands on the queue and
    // returns its own spelling.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(ch)); });
    store_printer(kClientPrinterKey, lower);
    const PrinterChoice choice = printer_choice(kClientPrinterKey);
    ASSERT_GE(choice.selected, 0);
    EXPECT_EQ(choice.names[static_cast<std::size_t>(choice.selected)], queue);
    const std::string fallback = default_printer();
    // A system may have no default printer, which gives an empty name; otherwise the default must
    // be among the listed ones.
    EXPECT_TRUE(fallback.empty() || find_printer(names, fallback).has_value()) << fallback;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
