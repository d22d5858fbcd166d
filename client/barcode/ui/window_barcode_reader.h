#pragma once
// The customers window's barcode reader: the barcode window over the frames of one source,
// made for each reading.
#include <memory>

#include "client/barcode/frame_source.h"
#include "client/shell/barcode_reader_interface.h"

namespace velmor::barcode {

class WindowBarcodeReader : public client::BarcodeReader {
  public:
    explicit WindowBarcodeReader(std::unique_ptr<FrameSource> source);
    ~WindowBarcodeReader() override;

    // Shows BarcodeWindow modally over the parent; the code it handed back.
    std::optional<std::string> read(QWidget& parent) override;

    FrameSource& source() const { return *source_; }

  private:
    std::unique_ptr<FrameSource> source_;
};

}  // namespace velmor::barcode
