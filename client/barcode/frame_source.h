#pragma once
// Where the barcode window takes its pictures from: the cameras of the device (Qt Multimedia
// in the program, generated pictures in the tests).
#include <QImage>
#include <QObject>
#include <QStringList>

class QWidget;

namespace velmor::barcode {

class FrameSource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // The names of the video devices, one per device.
    virtual QStringList devices() const = 0;
    // The index of the current device in devices(); -1 when there is none.
    virtual int current_device() const = 0;
    // Makes the device of that index current (an index outside the list is ignored).
    virtual void select_device(int index) = 0;

    // The widget that shows the preview, inside parent; made again once the earlier one went
    // with its window.
    virtual QWidget* preview_widget(QWidget* parent) = 0;
    // Starts the preview of the current device; preview_started() follows once it runs, or
    // failed() when it cannot run.
    virtual void start_preview() = 0;
    virtual void stop_preview() = 0;
    // The current frame of the preview; a null picture when there is none.
    virtual QImage capture() = 0;

  signals:
    // The system added, removed or lost a device.
    void devices_changed();
    void preview_started();
    void failed();
};

}  // namespace velmor::barcode
