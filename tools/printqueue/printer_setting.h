#pragma once
// The office printer of the print queue: chosen among the installed printers, stored in the key
// store.
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/printers.h"

namespace velmor::printqueue {

// The rules of the choice over a list of installed printers.
class PrinterSetting {
  public:
    explicit PrinterSetting(std::vector<std::string> installed);

    // The list, the stored printer's entry and the list's text (report::printer_choice).
    report::PrinterChoice load() const;
    // Stores text when it names an installed printer (letter case aside): true. False for any
    // other text, an empty one included. Throws registry::RegistryError when it cannot write.
    bool save(std::string_view text) const;

  private:
    std::vector<std::string> installed_;
};

}  // namespace velmor::printqueue
