/*
 * Shows a built report as page images in a scrolling column and exports it to PDF. The pages are
 * drawn once, in the constructor, from the document the window owns; the export paints that same
 * document again as vectors, not the images. The button's handler asks for the file, and the
 * writing runs off the GUI thread.
 */
#include "platform/report/preview.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/report/background.h"
#include "platform/ui/messages.h"

namespace velmor::report {

namespace {
// Dots per inch of the page images and of the window's width.
constexpr double kScreenDpi = 110.0;
}

PreviewWindow::PreviewWindow(Document document, const QString& title, QWidget* parent)
    : QDialog(parent), document_(std::move(document)) {
    setWindowTitle(title);
    auto* pages = new QWidget;
    auto* column = new QVBoxLayout(pages);
    column->setSpacing(12);
    for (int p = 0; p < document_.page_count(); ++p) {
        auto* page = new QLabel;
        page->setPixmap(QPixmap::fromImage(page_image(document_, p, kScreenDpi)));
        page->setFrameShape(QFrame::Box);
        column->addWidget(page, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidget(pages);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);

    auto* export_button = new QPushButton(QStringLiteral("Exportar a PDF"));
    auto* close_button = new QPushButton(QStringLiteral("Cerrar"));
    connect(export_button, &QPushButton::clicked, this, &PreviewWindow::ask_and_export);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(export_button);
    buttons->addWidget(close_button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
    // The page's width in pixels plus room for the frame and scroll bar: 80 mm gives 346 + 80 =
    // 426, while 72 mm gives 391 and is raised to 420.
    const int width = static_cast<int>(document_.page_width_mm() * kScreenDpi / 25.4);
    resize(std::max(420, width + 80), 640);
}

void PreviewWindow::export_pdf(const std::filesystem::path& file) const {
    // The lambda may capture by reference because run returns after the work has ended. The cast
    // is there because the progress window's parent is a non-const pointer.
    background::run({"Exportando a PDF...", const_cast<PreviewWindow*>(this)},
                    [&](background::Progress&) { write_pdf(document_, file); });
}

void PreviewWindow::ask_and_export() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar a PDF"),
                                                      windowTitle() + QStringLiteral(".pdf"),
                                                      QStringLiteral("Archivos PDF (*.pdf)"));
    // An empty name means the dialog was cancelled.
    if (file.isEmpty()) {
        return;
    }
    // run rethrows the work's exception on this thread, so a failed write ends in a message and
    // the preview stays open.
    try {
        export_pdf(file.toStdString());
    } catch (const std::exception& e) {
        ui::information(e.what());
    }
}

}  // namespace velmor::report
