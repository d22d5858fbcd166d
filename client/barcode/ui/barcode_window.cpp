/*
 * Runs a modal dialog that turns one camera frame into a code for its caller. Iniciar starts the
 * preview; once the source reports it running, Aceptar takes a frame, saves it, decodes the saved
 * file and closes with the result. read_code_ holds the last reading of this showing, handed_back_
 * what the caller gets, and showEvent() resets both. The FrameSource is borrowed and must outlive
 * the window, whose destructor still calls it.
 */
#include "client/barcode/ui/barcode_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/messages.h"

namespace velmor::barcode {

// source_ is declared after the widgets, so it is not yet bound when VideoGrabber is initialised;
// the parameter is used instead.
BarcodeWindow::BarcodeWindow(FrameSource& source, QWidget* parent)
    : QDialog(parent),
      camera_label(new QLabel(QStringLiteral("Cámara de vídeo"), this)),
      cboVideoDevices(new QComboBox(this)),
      VideoGrabber(source.preview_widget(this)),
      start_button(new QPushButton(QStringLiteral("Iniciar"), this)),
      accept_button(new QPushButton(QStringLiteral("Aceptar"), this)),
      code_edit(new QLineEdit(this)),
      source_(source) {
    setObjectName(QStringLiteral("TfrmMainForm"));
    setWindowTitle(QStringLiteral("Lector de código de barras"));
    camera_label->setObjectName(QStringLiteral("Label1"));
    cboVideoDevices->setObjectName(QStringLiteral("cboVideoDevices"));
    cboVideoDevices->setMinimumWidth(320);
    VideoGrabber->setObjectName(QStringLiteral("VideoGrabber"));
    VideoGrabber->setMinimumSize(640, 480);
    start_button->setObjectName(QStringLiteral("BitBtn2"));
    accept_button->setObjectName(QStringLiteral("BitBtn3"));
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter in the code field
    // would press one of them.
    start_button->setAutoDefault(false);
    accept_button->setAutoDefault(false);
    code_edit->setObjectName(QStringLiteral("Edit1"));

    auto* devices = new QHBoxLayout;
    devices->addWidget(camera_label);
    devices->addWidget(cboVideoDevices, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_button);
    buttons->addWidget(accept_button);
    buttons->addWidget(code_edit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(devices);
    layout->addWidget(VideoGrabber, 1);
    layout->addLayout(buttons);

    fill_devices();
    connect(&source_, &FrameSource::devices_changed, this, &BarcodeWindow::fill_devices);
    // activated comes from the user's choice, not from setCurrentIndex(), so refilling the list
    // does not select a device.
    connect(cboVideoDevices, &QComboBox::activated, this,
            [this](int index) { source_.select_device(index); });
    connect(&source_, &FrameSource::preview_started, this, [this] {
        if (isVisible())
            accept_button->setEnabled(true);
    });
    connect(&source_, &FrameSource::failed, this, [this] {
        if (isVisible())
            ui::information(kCamaraIncorrecta);
    });
    connect(start_button, &QPushButton::clicked, this, &BarcodeWindow::iniciar);
    connect(accept_button, &QPushButton::clicked, this, &BarcodeWindow::aceptar);
}

BarcodeWindow::~BarcodeWindow() {
    source_.stop_preview();
}

std::optional<std::string> BarcodeWindow::LeeCodigo() {
    exec();
    return handed_back_;
}

void BarcodeWindow::showEvent(QShowEvent* event) {
    code_edit->clear();
    read_code_.clear();
    handed_back_.reset();
    start_button->setEnabled(true);
    accept_button->setEnabled(false);
    QDialog::showEvent(event);
}

// A click on the window itself, not on one of its controls, hands back this showing's code.
void BarcodeWindow::mouseReleaseEvent(QMouseEvent* event) {
    // QLabel ignores mouse events, so a click on one climbs to the dialog; childAt() tells it from
    // a click on the bare background.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) {
        hand_back(read_code_);
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

// accept(), reject() and the close box all end here, so the camera stops however the dialog is
// closed. After Aceptar it is a repeated stop, which the source must tolerate.
void BarcodeWindow::done(int result) {
    source_.stop_preview();
    QDialog::done(result);
}

// The device list again, with the current device selected.
void BarcodeWindow::fill_devices() {
    const QSignalBlocker quiet(cboVideoDevices);
    cboVideoDevices->clear();
    cboVideoDevices->addItems(source_.devices());
    cboVideoDevices->setCurrentIndex(source_.current_device());
}

void BarcodeWindow::iniciar() {
    if (cboVideoDevices->currentText().isEmpty()) {
        ui::information(kCamaraIncorrecta);
        return;
    }
    source_.start_preview();
}

void BarcodeWindow::aceptar() {
    // Cleared first: if save_frame() fails, the field stays empty and the outcome is the same as
    // for an undecodable frame.
    code_edit->clear();
    const QImage frame = source_.capture();
    source_.stop_preview();
    const std::filesystem::path file = frame_file();
    if (save_frame(frame, file))
        code_edit->setText(QString::fromStdString(LeeArchivoCodigo(file)));
    read_code_ = code_edit->text().toStdString();
    if (!read_code_.empty()) {
        hand_back(read_code_);
        return;
    }
    // Yes leaves handed_back_ at nullopt; No restarts the preview, with Aceptar still enabled for
    // another try.
    if (ui::question(kCodigoNoComprendido))
        reject();
    else
        source_.start_preview();
}

void BarcodeWindow::hand_back(const std::string& code) {
    handed_back_ = code;
    accept();
}

}  // namespace velmor::barcode
