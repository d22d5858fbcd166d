/*
 * Lets the user read a barcode with a camera: a modal dialog shows the preview, captures a frame,
 * writes it to a file and decodes that file. LeeCodigo runs the dialog and returns what hand_back
 * stored, or nothing when it was closed otherwise. Each showing starts clean, and each way of
 * closing stops the preview.
 */
#include "client/barcode/barcode_window.h"

#include <system_error>

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/barcode/decoder.h"
#include "platform/files/files.h"
#include "platform/ui/messages.h"

namespace velmor::barcode {

std::filesystem::path frame_file() {
    return files::beside_program("Code.jpg");
}

bool save_frame(const QImage& frame, const std::filesystem::path& file) {
    std::error_code ignored;
    // The old picture goes first, so when saving fails no earlier frame is left to be decoded as
    // if it were the new one. A missing file is no error here.
    std::filesystem::remove(file, ignored);
    if (frame.isNull())
        return false;
    // Encoded in memory first, so a failed encoding writes nothing and the file appears complete
    // or not at all.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!frame.save(&buffer, "JPG", 95))
        return false;
    try {
        using std::filesystem::perms;
        files::write_file_atomic(
            file, std::string_view(bytes.constData(), bytes.size()),
            perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::string LeeArchivoCodigo(const std::filesystem::path& file) {
    return last_code(read_codes(file));
}

// The dialog keeps a reference to the source and uses it in its destructor, so the source must
// outlive the dialog.
TfrmMainForm::TfrmMainForm(FrameSource& source, QWidget* parent)
    : QDialog(parent),
      Label1(new QLabel(QStringLiteral("Cámara de vídeo"), this)),
      cboVideoDevices(new QComboBox(this)),
      VideoGrabber(source.preview_widget(this)),
      BitBtn2(new QPushButton(QStringLiteral("Iniciar"), this)),
      BitBtn3(new QPushButton(QStringLiteral("Aceptar"), this)),
      Edit1(new QLineEdit(this)),
      source_(source) {
    setObjectName(QStringLiteral("TfrmMainForm"));
    setWindowTitle(QStringLiteral("Lector de código de barras"));
    Label1->setObjectName(QStringLiteral("Label1"));
    cboVideoDevices->setObjectName(QStringLiteral("cboVideoDevices"));
    cboVideoDevices->setMinimumWidth(320);
    VideoGrabber->setObjectName(QStringLiteral("VideoGrabber"));
    VideoGrabber->setMinimumSize(640, 480);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // Push buttons in a dialog react to Enter by default; turned off here, so Enter in the text
    // field starts or accepts nothing.
    BitBtn2->setAutoDefault(false);
    BitBtn3->setAutoDefault(false);
    Edit1->setObjectName(QStringLiteral("Edit1"));

    auto* devices = new QHBoxLayout;
    devices->addWidget(Label1);
    devices->addWidget(cboVideoDevices, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(Edit1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(devices);
    layout->addWidget(VideoGrabber, 1);
    layout->addLayout(buttons);

    fill_devices();
    connect(&source_, &FrameSource::devices_changed, this, &TfrmMainForm::fill_devices);
    connect(cboVideoDevices, &QComboBox::activated, this,
            [this](int index) { source_.select_device(index); });
    // The signal may arrive after the dialog has closed; the visibility test then ignores it.
    connect(&source_, &FrameSource::preview_started, this, [this] {
        if (isVisible())
            BitBtn3->setEnabled(true);
    });
    connect(&source_, &FrameSource::failed, this, [this] {
        if (isVisible())
            ui::information(kCamaraIncorrecta);
    });
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmMainForm::iniciar);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmMainForm::aceptar);
}

TfrmMainForm::~TfrmMainForm() {
    source_.stop_preview();
}

// The dialog's result code is not used. An empty string means it was handed back without a code;
// no value means it was cancelled.
std::optional<std::string> TfrmMainForm::LeeCodigo() {
    exec();
    return handed_back_;
}

void TfrmMainForm::showEvent(QShowEvent* event) {
    Edit1->clear();
    read_code_.clear();
    handed_back_.reset();
    BitBtn2->setEnabled(true);
    BitBtn3->setEnabled(false);
    QDialog::showEvent(event);
}

// A click on the window itself, not on one of its controls, hands back this showing's code.
void TfrmMainForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) {
        hand_back(read_code_);
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

// Accepting and rejecting both end here, so the camera is released on either path, before the
// dialog closes.
void TfrmMainForm::done(int result) {
    source_.stop_preview();
    QDialog::done(result);
}

// The device list again, with the current device selected.
void TfrmMainForm::fill_devices() {
    // Clearing and refilling would otherwise emit index changes for a selection the user did not
    // make.
    const QSignalBlocker quiet(cboVideoDevices);
    cboVideoDevices->clear();
    cboVideoDevices->addItems(source_.devices());
    cboVideoDevices->setCurrentIndex(source_.current_device());
}

void TfrmMainForm::iniciar() {
    if (cboVideoDevices->currentText().isEmpty()) {
        ui::information(kCamaraIncorrecta);
        return;
    }
    source_.start_preview();
}

// The frame is captured before the preview stops, and the code passes through Edit1, so a failed
// save leaves the field empty and leads to the question.
void TfrmMainForm::aceptar() {
    Edit1->clear();
    const QImage frame = source_.capture();
    source_.stop_preview();
    const std::filesystem::path file = frame_file();
    if (save_frame(frame, file))
        Edit1->setText(QString::fromStdString(LeeArchivoCodigo(file)));
    read_code_ = Edit1->text().toStdString();
    if (!read_code_.empty()) {
        hand_back(read_code_);
        return;
    }
    // Yes gives up and closes without a code; No starts the preview again for another try.
    if (ui::question(kCodigoNoComprendido))
        reject();
    else
        source_.start_preview();
}

// The code is stored before accept(), which ends the exec() that LeeCodigo is waiting in.
void TfrmMainForm::hand_back(const std::string& code) {
    handed_back_ = code;
    accept();
}

}  // namespace velmor::barcode
