/*
 * Keeps one frame source for the reader's whole life and builds a new window on it per call,
 * destroyed before read() returns.
 */
#include "client/barcode/ui/window_barcode_reader.h"

#include "client/barcode/ui/barcode_window.h"

namespace velmor::barcode {

WindowBarcodeReader::WindowBarcodeReader(std::unique_ptr<FrameSource> source)
    : source_(std::move(source)) {}

WindowBarcodeReader::~WindowBarcodeReader() = default;

std::optional<std::string> WindowBarcodeReader::read(QWidget& parent) {
    BarcodeWindow window(*source_, &parent);
    return window.LeeCodigo();
}

}  // namespace velmor::barcode
