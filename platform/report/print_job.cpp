/*
 * Takes a print request through its steps, from stored printer name to installed printer, template
 * file, built document and print job. The first step that fails sets the outcome and its detail
 * and ends the run, so later steps can rely on what earlier ones found.
 */
#include "platform/report/print_job.h"

#include <exception>
#include <system_error>

#include "platform/report/catalog.h"
#include "platform/report/printers.h"

namespace velmor::report {

PrintResult print_template(const PrintRequest& request) {
    PrintResult result;
    std::string stored;
    try {
        stored = stored_printer(request.printer_key);
    } catch (const std::exception& e) {
        result.outcome = PrintOutcome::NoPrinterValue;
        result.detail = e.what();
        return result;
    }
    // From here on the installed entry's own spelling is used, since the stored name may differ in
    // case.
    const auto printer = find_printer(installed_printers(), stored);
    if (!printer) {
        result.outcome = PrintOutcome::PrinterNotInstalled;
        result.detail = stored;
        return result;
    }
    result.printer = *printer;
    const std::filesystem::path dir =
        request.reports_dir.empty() ? reports_dir() : request.reports_dir;
    const std::filesystem::path file = template_file(dir, request.name);
    std::error_code ec;
    // template_file also returns a path when no file matches, so its existence is checked here.
    if (!std::filesystem::is_regular_file(file, ec)) {
        result.outcome = PrintOutcome::NoTemplate;
        result.detail = file.string();
        return result;
    }
    // Reading, building and printing share one outcome; the exception's text tells them apart.
    try {
        const Document document = build_report(load_template(file), request.input);
        print_document(document, *printer,
                       request.job_name.empty() ? request.name : request.job_name);
    } catch (const std::exception& e) {
        result.outcome = PrintOutcome::Failed;
        result.detail = e.what();
    }
    return result;
}

std::string print_notice(const PrintResult& result, std::string_view name) {
    switch (result.outcome) {
        case PrintOutcome::Printed:
            return {};
        case PrintOutcome::NoPrinterValue:
        // Both printer failures give the same advice, and the stored name in detail is not shown.
        case PrintOutcome::PrinterNotInstalled:
            return std::string(kConfigurePrinterText);
        case PrintOutcome::NoTemplate:
            return std::string(kNoTemplateText) + std::string(name);
        case PrintOutcome::Failed:
            break;
    }
    return "No se pudo imprimir el reporte " + std::string(name) + ".\r" + result.detail;
}

}  // namespace velmor::report
