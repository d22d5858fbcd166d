/*
 * Lists the templates of the report folder beside the selected one's description, and opens modal
 * windows to preview or edit them. The list widget mirrors the names held by the centre object,
 * and its selection drives both the description and which actions are enabled. After an edit, a
 * creation or a deletion the list is read again, which drops the selection. The editor rebuilds
 * its preview shortly after typing stops and keeps the resulting error text and page count for its
 * callers.
 */
#include "platform/report/report_windows.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "platform/files/files.h"
#include "platform/report/background.h"
#include "platform/report/catalog.h"
#include "platform/report/preview.h"
#include "platform/ui/messages.h"

namespace velmor::report {

namespace fs = std::filesystem;

namespace {
// An 80 mm wide page comes to 80 / 25.4 * 90, about 283 pixels, which fits the preview pane's
// minimum width of 340.
constexpr double kEditorPreviewDpi = 90.0;
}

TemplateEditor::TemplateEditor(fs::path dir, std::optional<fs::path> file, db::Attachment* database,
                               QWidget* parent)
    : QDialog(parent), dir_(std::move(dir)), file_(std::move(file)), database_(database) {
    setWindowTitle(file_ ? QString::fromStdString(file_->filename().string())
                         : QStringLiteral("Nuevo reporte"));
    text_ = new QPlainTextEdit;
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    std::string initial = TemplateDraft::new_template_text();
    if (file_) {
        try {
            if (auto bytes = files::read_file(*file_)) {
                initial = *bytes;
            }
        } catch (const std::exception& e) {
            ui::information(e.what());
        }
    }
    // Set before textChanged is connected, so filling in the initial text does not start the
    // timer; the constructor asks for the first preview itself.
    text_->setPlainText(QString::fromStdString(initial));

    page_ = new QLabel;
    page_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* scroll = new QScrollArea;
    scroll->setWidget(page_);
    // Lets the label grow to fill the pane, so its top-centre alignment applies to pages smaller
    // than the pane; larger ones scroll.
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);
    auto* splitter = new QSplitter;
    splitter->addWidget(text_);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({560, 420});
    scroll->setMinimumWidth(340);

    status_ = new QLabel;
    status_->setWordWrap(true);
    auto* save_button = new QPushButton(QStringLiteral("Guardar"));
    auto* close_button = new QPushButton(QStringLiteral("Cerrar"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(save_button);
    bottom->addWidget(close_button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    // Each edit restarts the single-shot timer, so a burst of typing gives one build, 400 ms after
    // the last change. Edits at 0, 100 and 200 ms lead to a single build at about 600 ms.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(400);
    connect(timer_, &QTimer::timeout, this, &TemplateEditor::refresh_preview);
    connect(text_, &QPlainTextEdit::textChanged, timer_, qOverload<>(&QTimer::start));
    // Needs the text, page and status widgets and the timer, so it comes after all of them are
    // created.
    refresh_preview();
    resize(1000, 680);
}

void TemplateEditor::refresh_preview() {
    // A direct call also covers an edit still waiting on the timer; stopping it avoids building
    // the same text twice.
    timer_->stop();
    // Carries the first page's image along with the document, so the painting is part of the
    // background work and only the pixmap is made here.
    struct Built {
        TemplateDraft::Preview preview;
        QImage first_page;
    };
    const Built built = background::compute(
        {"Generando la vista previa...", this, std::chrono::milliseconds(500),
         background::Input::Defer},
        [text = text_->toPlainText().toStdString(), this](background::Progress&) {
            Built b{TemplateDraft::build(text, database_), {}};
            if (b.preview.document)
                b.first_page = page_image(*b.preview.document, 0, kEditorPreviewDpi);
            return b;
        });
    const TemplateDraft::Preview& preview = built.preview;
    error_ = preview.error;
    if (preview.document) {
        pages_ = preview.document->page_count();
        page_->setPixmap(QPixmap::fromImage(built.first_page));
        status_->setText(QStringLiteral("Páginas: %1").arg(pages_));
    } else {
        // The page label is left alone, so the last page that could be built stays visible while
        // the status line shows the reason. A half-typed tag therefore does not blank the preview.
        pages_ = 0;
        status_->setText(QString::fromStdString(error_));
    }
}

bool TemplateEditor::save() {
    try {
        fs::path target;
        if (file_) {
            target = *file_;
        } else {
            std::string name;
            if (name_for_new_) {
                name = *name_for_new_;
            } else {
                bool ok = false;
                // Trimmed because valid_name refuses a leading blank: " ventas" becomes "ventas".
                // Cancelling or leaving the name empty ends the save without a message.
                name = QInputDialog::getText(this, windowTitle(),
                                             QStringLiteral("Nombre del reporte:"),
                                             QLineEdit::Normal, QString(), &ok)
                           .trimmed()
                           .toStdString();
                if (!ok || name.empty()) {
                    return false;
                }
            }
            target = TemplateDraft::new_file(dir_, name);
        }
        TemplateDraft::save(target, text_->toPlainText().toStdString());
        // Remembered only after the write succeeded. A failed first save leaves the template new,
        // so the next try asks for a name again; later saves go to this file without asking.
        file_ = target;
        setWindowTitle(QString::fromStdString(target.filename().string()));
        return true;
    } catch (const std::exception& e) {
        ui::information(e.what());
        return false;
    }
}

ReportCentreWindow::ReportCentreWindow(fs::path program_dir, db::Attachment* database,
                                       QWidget* parent)
    : QDialog(parent), centre_(reports_dir(program_dir), database) {
    setObjectName(QStringLiteral("TfmReportes"));
    setWindowTitle(QStringLiteral("Reportes"));
    list_ = new QListWidget;
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list's own actions become its context menu, so the three added below need no menu code.
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    refresh_ = new QAction(QStringLiteral("Actualizar Lista"), list_);
    preview_ = new QAction(QStringLiteral("Vista Previa"), list_);
    delete_ = new QAction(QStringLiteral("Eliminar Reporte"), list_);
    list_->addAction(refresh_);
    list_->addAction(preview_);
    list_->addAction(delete_);
    connect(refresh_, &QAction::triggered, this, &ReportCentreWindow::CargaReportes);
    connect(preview_, &QAction::triggered, this, &ReportCentreWindow::show_preview);
    connect(delete_, &QAction::triggered, this, &ReportCentreWindow::delete_selected);
    connect(list_, &QListWidget::itemSelectionChanged, this, &ReportCentreWindow::on_selection);
    connect(list_, &QListWidget::itemDoubleClicked, this, &ReportCentreWindow::show_preview);

    description_ = new QPlainTextEdit;
    description_->setReadOnly(true);
    modify_ = new QPushButton(QStringLiteral("Modificar"));
    new_ = new QPushButton(QStringLiteral("Crear Nuevo"));
    connect(modify_, &QPushButton::clicked, this, &ReportCentreWindow::modify);
    connect(new_, &QPushButton::clicked, this, &ReportCentreWindow::create_new);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Descripción:")));
    side->addWidget(description_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(modify_);
    buttons->addWidget(new_);
    side->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(side, 2);
    resize(720, 420);
    // Runs last because it clears the description and disables the button and actions, which must
    // exist by then.
    CargaReportes();
}

// Reads the folder on each showing, so templates added or removed while the window was hidden are
// picked up.
void ReportCentreWindow::showEvent(QShowEvent* event) {
    CargaReportes();
    QDialog::showEvent(event);
}

void ReportCentreWindow::CargaReportes() {
    // Clearing the list would otherwise emit itemSelectionChanged and run on_selection halfway
    // through the reload. With the signal held back until the function returns, the description
    // and the actions are reset by hand below.
    const QSignalBlocker block(list_);
    centre_.reload();
    list_->clear();
    for (const std::string& name : centre_.names()) {
        list_->addItem(QString::fromStdString(name));
    }
    description_->clear();
    enable_selection_actions(false);
}

void ReportCentreWindow::enable_selection_actions(bool on) {
    modify_->setEnabled(on);
    preview_->setEnabled(on);
    delete_->setEnabled(on);
}

void ReportCentreWindow::on_selection() {
    const QList<QListWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty()) {
        centre_.deselect();
        description_->clear();
        enable_selection_actions(false);
        return;
    }
    // Enabled before the load, because select() keeps the entry selected even when it throws: a
    // broken template can still be opened in the editor or deleted.
    enable_selection_actions(true);
    try {
        // The item's text is the file name that select() looks up, so items must show the names
        // unaltered.
        description_->setPlainText(
            QString::fromStdString(centre_.select(items.front()->text().toStdString())));
    } catch (const std::exception& e) {
        description_->clear();
        ui::error_box(e.what());
    }
}

void ReportCentreWindow::show_preview() {
    // A double click comes here too, without passing through the action that is disabled when
    // nothing is selected.
    if (!centre_.has_selection()) {
        return;
    }
    try {
        Document document =
            background::compute({"Generando el reporte...", this},
                                [this](background::Progress&) { return centre_.preview(); });
        // Document can only be moved, so the preview window takes it over. The caption is the file
        // name without its last extension.
        PreviewWindow preview(std::move(document),
                              QString::fromStdString(centre_.selected_file().stem().string()),
                              this);
        preview.exec();
    } catch (const std::exception& e) {
        ui::error_box(e.what());
    }
}

void ReportCentreWindow::delete_selected() {
    // The question is asked only when there is an entry to delete; any answer but yes leaves file
    // and selection as they were.
    if (!centre_.has_selection() || !ui::question(kDeleteQuestion)) {
        return;
    }
    centre_.remove_selected();
    // Fills the list from the folder again, so a file that could not be deleted shows up once
    // more.
    CargaReportes();
}

void ReportCentreWindow::modify() {
    if (!centre_.has_selection()) {
        return;
    }
    // The editor takes its own copies of both paths, so it does not depend on the selection while
    // open. The reload afterwards happens whether or not anything was saved.
    TemplateEditor editor(centre_.dir(), centre_.selected_file(), centre_.database(), this);
    editor.exec();
    CargaReportes();
}

void ReportCentreWindow::create_new() {
    // Without a file the editor starts from the starter text and asks for a name on the first
    // save; the reload then lists the new template.
    TemplateEditor editor(centre_.dir(), std::nullopt, centre_.database(), this);
    editor.exec();
    CargaReportes();
}

}  // namespace velmor::report
