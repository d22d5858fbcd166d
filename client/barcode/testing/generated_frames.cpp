/*
 * Draws barcode pictures with ZXing's writer, lays them out or turns them on white canvases, and
 * plays one picture as the camera's frame. What show_picture sets is returned by capture only
 * between a successful start_preview and stop_preview; otherwise capture gives a null picture.
 * Starts and captures are counted even when they fail or yield nothing.
 */
#include "client/barcode/testing/generated_frames.h"

#include <cmath>

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace velmor::barcode::testing {

QImage code_picture(ZXing::BarcodeFormat format, const std::string& text, int width, int height) {
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(format).encode(text, width, height);
    QImage picture(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < bits.width(); ++x)
            line[x] = bits.get(x, y) ? 0 : 255;
    }
    return picture;
}

QImage white_picture(int width, int height, const std::vector<Placed>& codes) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (const Placed& placed : codes)
        painter.drawImage(placed.at, placed.code);
    return picture;
}

QImage turned(const QImage& picture, double degrees) {
    // The diagonal is the widest extent at any angle, and 40 more pixels leave a white border: a
    // 300 x 400 picture has a diagonal of 500 and gets a 540 x 540 canvas.
    const int side = static_cast<int>(std::ceil(std::hypot(picture.width(), picture.height())));
    QImage canvas(side + 40, side + 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the origin at the canvas centre, the rotation turns the picture about its own middle,
    // because it is drawn from minus half its size.
    painter.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    painter.rotate(degrees);
    painter.drawImage(QPointF(-picture.width() / 2.0, -picture.height() / 2.0), picture);
    return canvas;
}

GeneratedFrames::GeneratedFrames(QStringList devices)
    : devices_(std::move(devices)), current_(devices_.isEmpty() ? -1 : 0) {}

void GeneratedFrames::select_device(int index) {
    if (index >= 0 && index < devices_.size())
        current_ = index;
}

QWidget* GeneratedFrames::preview_widget(QWidget* parent) {
    if (!preview_) {
        preview_ = new QLabel(parent);
        preview_->setAlignment(Qt::AlignCenter);
        preview_->setStyleSheet(QStringLiteral("background: black"));
    }
    return preview_;
}

void GeneratedFrames::start_preview() {
    ++starts_;
    if (fail_ || current_ < 0) {
        emit failed();
        return;
    }
    running_ = true;
    if (preview_)
        preview_->setPixmap(QPixmap::fromImage(picture_));
    emit preview_started();
}

QImage GeneratedFrames::capture() {
    ++captures_;
    return running_ ? picture_ : QImage();
}

void GeneratedFrames::show_picture(QImage picture) {
    picture_ = std::move(picture);
    if (preview_ && running_)
        preview_->setPixmap(QPixmap::fromImage(picture_));
}

void GeneratedFrames::set_devices(QStringList devices) {
    // The name is taken before the list is replaced, as the index may point to another device
    // afterwards. With "B" current in {A, B}, a new list {B, C} gives index 0; {C} lacks it, so
    // indexOf gives -1 and the first device is taken.
    const QString current = current_ >= 0 ? devices_[current_] : QString();
    devices_ = std::move(devices);
    current_ = static_cast<int>(devices_.indexOf(current));
    if (current_ < 0 && !devices_.isEmpty())
        current_ = 0;
    emit devices_changed();
}

}  // namespace velmor::barcode::testing
