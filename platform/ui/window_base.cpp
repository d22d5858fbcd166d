/*
 * Builds the shared window frame and ties a database transaction to the time the window is on
 * screen. Showing the window applies the look, restarts the transaction and then calls on_show().
 * Closing it by accept(), reject() or the title bar leads to done(), which calls on_close(),
 * clears the tracked datasets and rolls back. The close guard is checked at both entrances,
 * closeEvent() and done(), before anything is torn down.
 */
#include "platform/ui/window_base.h"

#include <stdexcept>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/files/files.h"
#include "platform/ui/grid_model.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"

namespace velmor::ui {
namespace {

// Shared by the built-in picture and the logo, so the header keeps its height whichever is shown.
constexpr int kPictureHeight = 64;

QString from_utf8(const std::string& text) {
    return QString::fromUtf8(text.c_str());
}

}  // namespace

WindowLook window_look(bool show_logo, std::string title) {
    return WindowLook{show_logo, std::move(title), files::beside_program("Logo.jpg")};
}

QPixmap builtin_picture() {
    QPixmap picture(200, kPictureHeight);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x3a, 0x68));
    painter.setPen(Qt::NoPen);
    // One pixel is left free on each side so that the smoothed edge is not cut off by the
    // picture's border.
    painter.drawRoundedRect(picture.rect().adjusted(1, 1, -1, -1), 10, 10);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect left = picture.rect().adjusted(14, 0, 0, 0);
    painter.drawText(left, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Velmor"));
    // The measured text includes the space after the first word, so the second word, drawn apart
    // for its own colour, starts where it would in one string.
    const int advance = QFontMetrics(font).horizontalAdvance(QStringLiteral("Velmor "));
    painter.setPen(QColor(0xf2, 0x9e, 0x2e));
    painter.drawText(left.adjusted(advance, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Ruta"));
    return picture;
}

// title_ reads design_title_ after the parameter has been moved from; this works because
// design_title_ is declared, and so initialised, first.
WindowHeader::WindowHeader(QString design_title, QWidget* parent)
    : QWidget(parent),
      design_title_(std::move(design_title)),
      builtin_(new QLabel(this)),
      logo_(new QLabel(this)),
      title_(new QLabel(design_title_, this)) {
    builtin_->setObjectName(QStringLiteral("Image1"));
    logo_->setObjectName(QStringLiteral("imgEmpresa"));
    title_->setObjectName(QStringLiteral("lblTitulo"));
    builtin_->setPixmap(builtin_picture());
    logo_->setFixedHeight(kPictureHeight);
    logo_->setMinimumWidth(kPictureHeight);
    QFont font = title_->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title_->setFont(font);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(builtin_);
    layout->addWidget(logo_);
    layout->addWidget(title_, 1);
    // Hidden until apply() chooses between the two pictures.
    logo_->hide();
}

void WindowHeader::load_logo(const std::filesystem::path& file) {
    QPixmap picture;
    // The tests run from cheap to costly and stop at the first failure, so a file is decoded only
    // when it exists.
    logo_loaded_ = !file.empty() && std::filesystem::exists(file) &&
                   picture.load(QString::fromStdString(file.string()));
    if (logo_loaded_)
        logo_->setPixmap(picture.scaledToHeight(kPictureHeight, Qt::SmoothTransformation));
}

void WindowHeader::apply(const WindowLook& look) {
    builtin_->setVisible(!look.show_logo);
    logo_->setVisible(look.show_logo);
    title_->setText(look.title.empty() ? design_title_ : from_utf8(look.title));
}

// The look is kept by reference, so the caller's object must outlive the window. The header, in
// contrast, takes over its own copy of the design title.
BaseWindow::BaseWindow(const WindowLook& look, db::Attachment* database, QString caption,
                       QString design_title, QWidget* parent)
    : QDialog(parent), look_(look), header_(new WindowHeader(std::move(design_title), this)) {
    setWindowTitle(caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    if (database) {
        // Started when the window is shown.
        transaction_.emplace(*database);
        // A new transaction is already active, so it is ended here; otherwise a window built but
        // not shown would hold one open.
        transaction_->rollback();
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(8, 0, 8, 8);
    layout->addLayout(body_, 1);
    header_->load_logo(look_.logo_file);
    press_buttons_on_enter(*this);
}

BaseWindow::~BaseWindow() = default;

db::Transaction& BaseWindow::transaction() {
    if (!transaction_)
        throw std::logic_error("window without a database transaction");
    return *transaction_;
}

// Takes effect at once: turning the guard on withdraws an earlier allow_close(), and turning it
// off lets the window close.
void BaseWindow::set_close_guard(bool guarded) {
    guarded_ = guarded;
    may_close_ = !guarded;
}

// The model is not owned and must stay alive for as long as the window can still be closed.
void BaseWindow::track(QueryModel& model) {
    datasets_.push_back(&model);
}

void BaseWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example on restoring a minimised
    // window. Going on would roll back the work in progress and load everything again.
    if (event->spontaneous())
        return;
    setWindowState(windowState() | Qt::WindowMaximized);
    header_->apply(look_);
    // Permission to close counts for one showing only.
    if (guarded_)
        may_close_ = false;
    // Must come before on_show(), which may open statements in this transaction. If the start
    // fails the user sees the error, and on_show() is still called.
    restart_transaction();
    on_show();
}

// QDialog's own handler calls reject(), so the clean-up for the title bar's close button also
// happens in done().
void BaseWindow::closeEvent(QCloseEvent* event) {
    if (close_guarded()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void BaseWindow::done(int result) {
    if (close_guarded())
        return;
    // A window already hidden has been cleaned up, so a second call must not run on_close() again.
    if (isVisible()) {
        // Called while the transaction is still active and the datasets are filled, so a window
        // can still save its work here.
        on_close();
        close_transaction();
    }
    QDialog::done(result);
}

void BaseWindow::restart_transaction() {
    if (!transaction_)
        return;
    // Errors end here as a message because this runs inside a Qt event handler, which exceptions
    // must not leave.
    try {
        if (transaction_->is_active())
            transaction_->rollback();
        transaction_->start();
    } catch (const db::Error& e) {
        error_box(e.what());
    }
}

void BaseWindow::close_transaction() {
    // Datasets are cleared before the rollback, and also in a window that has no transaction or
    // whose transaction has ended.
    for (QueryModel* model : datasets_)
        model->clear();
    if (!transaction_ || !transaction_->is_active())
        return;
    try {
        transaction_->rollback();
    } catch (const db::Error&) {
        // The window closes all the same; the engine drops the transaction with the attachment.
    }
}

}  // namespace velmor::ui
