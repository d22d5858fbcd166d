#pragma once
// The client's start-up in the order it runs, as steps that return what to show instead of
// showing it: the main window shows the notices and ends the program on a fatal step.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/device.h"
#include "client/shell/context.h"
#include "platform/text/dates.h"
#include "platform/ui/messages.h"

namespace velmor::client {

// The program's name and the title its windows and message boxes carry.
inline constexpr const char* kProgramName = "VelmorRuta";
inline constexpr const char* kProgramTitle = "Velmor Ruta";

inline constexpr std::string_view kAlreadyRunning = "Velmor Ruta actualmente está trabajando.";
inline constexpr std::string_view kUpgradeFailed =
    "Error de integración de metadatos, no fue posible actualizar la versión.\rLa aplicación "
    "se cerrará.";
// The lock file of the single running copy, in the program's folder.
inline constexpr std::string_view kInstanceLock = "VelmorRuta.lock";

using ui::Notice;

struct StepResult {
    bool fatal = false;  // the program ends after the notices
    std::vector<Notice> notices;
};

// Creation of the main window: the settings file of the folder, the password deciphered under
// the key text, the attachment, then the single running copy when EjecutarNVeces is "N".
StepResult CreaPrincipal(ClientContext& context, const std::filesystem::path& folder,
                         std::string_view key);

// First showing: schema upgrade, device identifier, operation date from the database server's
// clock and device serial. The identifier is left in identifier.
StepResult MuestraPrincipal(ClientContext& context, std::string& identifier);

// The device serial as the client keeps, shows and sends it: ObtieneNoSerie's text without the
// blanks, CR and LF at either end (the ciphered text of short numbers ends, line end included,
// inside the first 30 characters).
std::string kept_serial(const HardwareNumbers& numbers, std::string_view identifier,
                        std::string_view key);

// The database server's current date and time.
text::DateTime server_now(db::Attachment& database);

// Shows the notices through the message service.
void show_notices(const std::vector<Notice>& notices);

}  // namespace velmor::client
