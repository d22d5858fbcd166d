/*
 * Reads and stores the office printer's choice, checked against a list of installed printers that
 * is fixed when the object is built.
 */
#include "tools/printqueue/printer_setting.h"

#include <utility>

namespace velmor::printqueue {

PrinterSetting::PrinterSetting(std::vector<std::string> installed)
    : installed_(std::move(installed)) {}

report::PrinterChoice PrinterSetting::load() const {
    return report::printer_choice(installed_, report::kOfficePrinterKey);
}

bool PrinterSetting::save(std::string_view text) const {
    const auto printer = report::find_printer(installed_, text);
    if (text.empty() || !printer)
        return false;
    // Stores the caller's spelling, not the matched entry of the list.
    report::store_printer(report::kOfficePrinterKey, text);
    return true;
}

}  // namespace velmor::printqueue
