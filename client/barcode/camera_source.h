#pragma once
// The device's cameras through Qt Multimedia: the list follows the cameras the system adds and
// removes, the preview shows in a video widget whose last frame is the capture.
#include <memory>

#include <QCameraDevice>
#include <QList>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>

#include "client/barcode/frame_source.h"

class QCamera;
class QVideoWidget;

namespace velmor::barcode {

class CameraFrameSource : public FrameSource {
    Q_OBJECT
  public:
    explicit CameraFrameSource(QObject* parent = nullptr);
    ~CameraFrameSource() override;

    QStringList devices() const override;
    int current_device() const override;
    void select_device(int index) override;
    QWidget* preview_widget(QWidget* parent) override;
    void start_preview() override;
    void stop_preview() override;
    QImage capture() override;

  private:
    void refresh_devices();
    void use_camera(const QCameraDevice& device);

    QMediaDevices media_devices_;
    QList<QCameraDevice> cameras_;
    QCameraDevice current_;
    std::unique_ptr<QCamera> camera_;
    QMediaCaptureSession session_;
    QPointer<QVideoWidget> preview_;
    QVideoFrame last_frame_;
};

}  // namespace velmor::barcode
