#pragma once
// The printer list every program shows and prints through: the printers of the printing system
// (CUPS through Qt's print support; CUPS_SERVER picks the server), and the printer name kept in
// the key store. Needs a QGuiApplication.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::report {

// Key store places (under the local-machine root) of the value kPrinterValue.
inline constexpr std::string_view kClientPrinterKey = "\\SOFTWARE\\Travenlux\\KXRUTA";
inline constexpr std::string_view kOfficePrinterKey = "\\SOFTWARE\\Travenlux\\";
inline constexpr std::string_view kPrinterValue = "Impresora";

// Shown in a printer list whose entries or stored value cannot be read.
inline constexpr std::string_view kChoosePrinterText = "Seleccione una impresora";

// The installed printers' names, in the order the printing system lists them.
std::vector<std::string> installed_printers();

// The default printer's name; empty when there is none.
std::string default_printer();

// The entry of installed equal to name without regard to letter case; nullopt when none.
std::optional<std::string> find_printer(const std::vector<std::string>& installed,
                                        std::string_view name);

// The printer name stored at key_path, converted to text. Throws registry::RegistryError when
// the key or the value cannot be read.
std::string stored_printer(std::string_view key_path);

// Stores name at key_path as a string value, creating the key. Throws registry::RegistryError.
void store_printer(std::string_view key_path, std::string_view name);

// What a printer list shows: the installed names, the index of the stored printer (-1 when it
// is not installed or cannot be read), and the list's text when the value cannot be read
// (kChoosePrinterText; empty otherwise).
struct PrinterChoice {
    std::vector<std::string> names;
    int selected = -1;
    std::string text;
};
PrinterChoice printer_choice(std::string_view key_path);

// The same choice over a given list of installed names.
PrinterChoice printer_choice(std::vector<std::string> installed, std::string_view key_path);

}  // namespace velmor::report
