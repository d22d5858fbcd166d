#pragma once
// Printing a template by name on the printer kept in the key store, with no dialog and one copy:
// the one path of the client's tickets and of the office's order print-out.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/report/render.h"

namespace velmor::report {

enum class PrintOutcome {
    Printed,
    NoPrinterValue,       // the key store holds no readable printer name
    PrinterNotInstalled,  // the stored printer is not in the printing system's list
    NoTemplate,           // no template file of that name
    Failed,               // the template could not be read or built, or the job not sent
};

struct PrintResult {
    PrintOutcome outcome = PrintOutcome::Printed;
    std::string printer;  // the installed printer's name, when found
    std::string detail;   // the reason of a failure
    bool printed() const { return outcome == PrintOutcome::Printed; }
};

struct PrintRequest {
    std::string_view printer_key;       // kClientPrinterKey or kOfficePrinterKey
    std::string name;                   // template name, without extension
    std::filesystem::path reports_dir;  // empty: the program's "Reportes"
    ReportInput input;
    std::string job_name;  // the print job's title; empty: the template's name
};

// Reads the printer, finds it among the installed ones (letter case aside), loads the template,
// builds it and prints it. Never throws for these failures: they come back in the result.
PrintResult print_template(const PrintRequest& request);

// The notice shown for a result that was not printed (empty when it was).
std::string print_notice(const PrintResult& result, std::string_view name);

inline constexpr std::string_view kConfigurePrinterText =
    "Necesita configurar la impresora sobre la que se imprimirán reportes de ésta aplicación.";
inline constexpr std::string_view kNoTemplateText = "No existe la forma de impresión: ";

}  // namespace velmor::report
