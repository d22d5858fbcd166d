#pragma once
// Saving the device identifier and the ticket printer of the main window.
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/startup.h"
#include "platform/db/db.h"

namespace velmor::client {

inline constexpr std::string_view kIdentifierNotSaved =
    "Error al guardar el número de indentificador verifique su información.";
inline constexpr std::string_view kInvalidPrinter = "Seleccione una impresora válida.";
inline constexpr std::string_view kIdentifierAndPrinterSaved =
    "Se guardó correctamente el número de identificador e impresora.";

struct DeviceSave {
    bool identifier_saved = false;
    bool printer_saved = false;  // the whole save is done
    std::vector<Notice> notices;
};

// Stores the identifier as typed, then the printer when it is one of the installed ones
// (under the name the system lists), in the client's key-store value. A key-store failure
// ends the save with its text after the identifier has been stored.
DeviceSave GuardaIdentificadorEImpresora(db::Attachment& database, std::string_view identifier,
                                         std::string_view printer,
                                         const std::vector<std::string>& installed);

}  // namespace velmor::client
