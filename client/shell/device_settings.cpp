/*
 * The identifier goes to the database first and the printer is looked at only once that has
 * succeeded, so a failure in the second stage leaves the first in place. Each exit returns flags
 * that tell how far the save got, together with the notices to show.
 */
#include "client/shell/device_settings.h"

#include "client/client_error.h"
#include "client/device.h"
#include "platform/registry/registry.h"
#include "platform/report/printers.h"

namespace velmor::client {

DeviceSave GuardaIdentificadorEImpresora(db::Attachment& database, std::string_view identifier,
                                         std::string_view printer,
                                         const std::vector<std::string>& installed) {
    DeviceSave save;
    try {
        GuardaIdentificador(database, identifier);
    } catch (const ClientError& e) {
        save.notices.push_back({ui::MessageKind::Information, e.what()});
        // The cause comes first and the general text second, so this one failure gives two
        // notices.
        save.notices.push_back({ui::MessageKind::Information, std::string(kIdentifierNotSaved)});
        return save;
    }
    save.identifier_saved = true;
    const std::optional<std::string> name = report::find_printer(installed, printer);
    // An empty printer is refused even if the installed list holds an empty name.
    if (!name || printer.empty()) {
        save.notices.push_back({ui::MessageKind::Information, std::string(kInvalidPrinter)});
        return save;
    }
    try {
        report::store_printer(report::kClientPrinterKey, *name);
    } catch (const registry::RegistryError& e) {
        save.notices.push_back({ui::MessageKind::Error, e.what()});
        return save;
    }
    save.printer_saved = true;
    save.notices.push_back({ui::MessageKind::Information, std::string(kIdentifierAndPrinterSaved)});
    return save;
}

}  // namespace velmor::client
