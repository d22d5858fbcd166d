/*
 * Lists the installed printers and matches them, letter case aside, with the name kept in the key
 * store. The list is read anew on each call, so a printer added meanwhile appears the next time.
 */
#include "platform/report/printers.h"

#include <QPrinterInfo>
#include <QString>
#include <QStringList>
#include <exception>
#include <utility>
#include <variant>

#include "platform/registry/registry.h"
#include "platform/text/ascii.h"

namespace velmor::report {

std::vector<std::string> installed_printers() {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) {
        names.push_back(name.toStdString());
    }
    return names;
}

std::string default_printer() {
    return QPrinterInfo::defaultPrinterName().toStdString();
}

std::optional<std::string> find_printer(const std::vector<std::string>& installed,
                                        std::string_view name) {
    for (const std::string& entry : installed) {
        if (text::ascii_iequal(entry, name)) {
            // Returns the installed spelling, not the one asked for; the first match wins.
            return entry;
        }
    }
    return std::nullopt;
}

std::string stored_printer(std::string_view key_path) {
    registry::RegistryData value;
    registry::GetRegistryData(registry::RootKey::LocalMachine, key_path, value, kPrinterValue);
    // A name made of digits may be stored as a number and is turned back into text. A value that
    // is neither number nor string makes std::get throw std::bad_variant_access.
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return std::to_string(*number);
    }
    return std::get<std::string>(value);
}

void store_printer(std::string_view key_path, std::string_view name) {
    registry::SetRegistryData(registry::RootKey::LocalMachine, key_path, std::string(name),
                              registry::kTypeString, kPrinterValue);
}

PrinterChoice printer_choice(std::string_view key_path) {
    return printer_choice(installed_printers(), key_path);
}

PrinterChoice printer_choice(std::vector<std::string> installed, std::string_view key_path) {
    PrinterChoice choice;
    choice.names = std::move(installed);
    try {
        const std::string stored = stored_printer(key_path);
        for (std::size_t i = 0; i < choice.names.size(); ++i) {
            // With the names "Caja" and "Ruta", a stored "RUTA" selects index 1. Without a match
            // selected stays -1 and text stays empty.
            if (text::ascii_iequal(choice.names[i], stored)) {
                choice.selected = static_cast<int>(i);
                break;
            }
        }
    } catch (const std::exception&) {
        // The names are kept, so the user can still choose one.
        choice.text = std::string(kChoosePrinterText);
    }
    return choice;
}

}  // namespace velmor::report
