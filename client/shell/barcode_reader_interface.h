#pragma once
// The barcode reader behind the customers window's "Leer código": it shows its own window
// modally over the parent and gives back the text of the code it read. The program installs
// one in ClientContext::barcode_reader; without it the button stays hidden.
#include <optional>
#include <string>

class QWidget;

namespace velmor::client {

class BarcodeReader {
  public:
    virtual ~BarcodeReader() = default;
    // The code read; nullopt (or an empty text) when the window closed without a reading.
    virtual std::optional<std::string> read(QWidget& parent) = 0;
};

}  // namespace velmor::client
