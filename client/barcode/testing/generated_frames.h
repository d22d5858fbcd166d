#pragma once
// Test pictures made with ZXing's writer, and a frame source that hands them out as the
// camera's frames.
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QPointer>

#include <ZXing/BarcodeFormat.h>

#include "client/barcode/frame_source.h"

class QLabel;

namespace velmor::barcode::testing {

// A code drawn black on white, width x height pixels with the writer's quiet zone.
QImage code_picture(ZXing::BarcodeFormat format, const std::string& text, int width, int height);

// A white picture with the codes placed at their points.
struct Placed {
    QImage code;
    QPoint at;
};
QImage white_picture(int width, int height, const std::vector<Placed>& codes = {});

// The picture turned about its centre by degrees onto a white picture large enough to hold it.
QImage turned(const QImage& picture, double degrees);

// A frame source with the listed devices, whose every capture is the current picture.
class GeneratedFrames : public FrameSource {
    Q_OBJECT
  public:
    explicit GeneratedFrames(QStringList devices = {QStringLiteral("Cámara de prueba")});

    QStringList devices() const override { return devices_; }
    int current_device() const override { return current_; }
    void select_device(int index) override;
    QWidget* preview_widget(QWidget* parent) override;
    void start_preview() override;
    void stop_preview() override { running_ = false; }
    QImage capture() override;

    // What the camera sees from now on.
    void show_picture(QImage picture);
    // The system's list changes; the current device stays when present, else the first.
    void set_devices(QStringList devices);
    // Every later start fails.
    void fail_on_start(bool fail) { fail_ = fail; }

    bool running() const { return running_; }
    int starts() const { return starts_; }
    int captures() const { return captures_; }

  private:
    QStringList devices_;
    int current_ = -1;
    QImage picture_;
    QPointer<QLabel> preview_;
    bool running_ = false;
    bool fail_ = false;
    int starts_ = 0;
    int captures_ = 0;
};

}  // namespace velmor::barcode::testing
