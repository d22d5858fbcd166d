/*
 * Feeds pictures from a system camera through one capture session that is kept while camera
 * objects come and go. Picking a device, or losing the current one, leads to use_camera, which
 * builds a new camera and turns its signals into preview_started and failed. Frames reach
 * last_frame_ only through the sink of the preview widget, so capture has nothing to return until
 * preview_widget has been called and the camera runs.
 */
#include "client/barcode/camera_source.h"

#include <QCamera>
#include <QVideoSink>
#include <QVideoWidget>

namespace velmor::barcode {

CameraFrameSource::CameraFrameSource(QObject* parent) : FrameSource(parent) {
    connect(&media_devices_, &QMediaDevices::videoInputsChanged, this,
            &CameraFrameSource::refresh_devices);
    cameras_ = QMediaDevices::videoInputs();
    use_camera(QMediaDevices::defaultVideoInput());
}

CameraFrameSource::~CameraFrameSource() = default;

QStringList CameraFrameSource::devices() const {
    QStringList names;
    for (const QCameraDevice& camera : cameras_)
        names << camera.description();
    return names;
}

int CameraFrameSource::current_device() const {
    return static_cast<int>(cameras_.indexOf(current_));
}

void CameraFrameSource::select_device(int index) {
    if (index >= 0 && index < cameras_.size() && cameras_[index] != current_)
        use_camera(cameras_[index]);
}

QWidget* CameraFrameSource::preview_widget(QWidget* parent) {
    // The QPointer turns null when the parent window deletes the widget, so the next call builds
    // another and connects its new sink.
    if (!preview_) {
        preview_ = new QVideoWidget(parent);
        session_.setVideoOutput(preview_.data());
        connect(preview_->videoSink(), &QVideoSink::videoFrameChanged, this,
                [this](const QVideoFrame& frame) { last_frame_ = frame; });
    }
    return preview_.data();
}

void CameraFrameSource::start_preview() {
    if (!camera_) {
        emit failed();
        return;
    }
    // A camera that is already active sends no activeChanged on a second start, so the signal is
    // emitted here.
    if (camera_->isActive()) {
        emit preview_started();
        return;
    }
    last_frame_ = {};
    camera_->start();
}

void CameraFrameSource::stop_preview() {
    if (camera_)
        camera_->stop();
}

QImage CameraFrameSource::capture() {
    return last_frame_.isValid() ? last_frame_.toImage() : QImage();
}

// The list again; the current camera stays when it is still there, else the system's default
// (or the first one).
void CameraFrameSource::refresh_devices() {
    cameras_ = QMediaDevices::videoInputs();
    if (!cameras_.contains(current_))
        use_camera(QMediaDevices::defaultVideoInput());
    emit devices_changed();
}

void CameraFrameSource::use_camera(const QCameraDevice& device) {
    const bool was_active = camera_ && camera_->isActive();
    // The session lets go of the old camera before that camera is destroyed.
    session_.setCamera(nullptr);
    camera_.reset();
    last_frame_ = {};
    // A null default falls back to the first listed camera; with an empty list current_ and
    // camera_ both stay null, and start_preview then emits failed.
    current_ = device.isNull() && !cameras_.isEmpty() ? cameras_.first() : device;
    if (current_.isNull())
        return;
    camera_ = std::make_unique<QCamera>(current_);
    connect(camera_.get(), &QCamera::activeChanged, this, [this](bool active) {
        if (active)
            emit preview_started();
    });
    connect(camera_.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error error, const QString&) {
                if (error != QCamera::NoError)
                    emit failed();
            });
    session_.setCamera(camera_.get());
    if (was_active)
        camera_->start();
}

}  // namespace velmor::barcode
