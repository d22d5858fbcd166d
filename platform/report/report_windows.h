#pragma once
// The report centre window (caption "Reportes") and the template editor it opens for
// "Modificar" and "Crear Nuevo": the template's text beside its live preview.
#include <QDialog>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/report/report_centre.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QAction;
class QLabel;
class QTimer;

namespace velmor::report {

class PreviewWindow;

class TemplateEditor : public QDialog {
    Q_OBJECT

  public:
    // file: the template to edit; nullopt for a new one (its name is asked on "Guardar").
    TemplateEditor(std::filesystem::path dir, std::optional<std::filesystem::path> file,
                   db::Attachment* database, QWidget* parent = nullptr);

    QPlainTextEdit& text_edit() const { return *text_; }
    // The preview now (the timer's work), and its state: empty when it was built.
    void refresh_preview();
    const std::string& preview_error() const { return error_; }
    int preview_pages() const { return pages_; }
    // "Guardar": a new template asks its name first (name_for_new, when set, answers instead).
    // True when saved; failures are shown.
    bool save();
    void set_name_for_new(std::string name) { name_for_new_ = std::move(name); }
    const std::optional<std::filesystem::path>& file() const { return file_; }

  private:
    std::filesystem::path dir_;
    std::optional<std::filesystem::path> file_;
    db::Attachment* database_;
    std::optional<std::string> name_for_new_;
    QPlainTextEdit* text_;
    QLabel* page_;
    QLabel* status_;
    QTimer* timer_;
    std::string error_;
    int pages_ = 0;
};

// The report centre, caption "Reportes" (object name TfmReportes).
class ReportCentreWindow : public QDialog {
    Q_OBJECT

  public:
    ReportCentreWindow(std::filesystem::path program_dir, db::Attachment* database,
                       QWidget* parent = nullptr);

    ReportCentre& centre() { return centre_; }
    QListWidget& list() const { return *list_; }
    QPlainTextEdit& description() const { return *description_; }
    QPushButton& modify_button() const { return *modify_; }
    QPushButton& new_button() const { return *new_; }
    QAction& refresh_action() const { return *refresh_; }
    QAction& preview_action() const { return *preview_; }
    QAction& delete_action() const { return *delete_; }

    void CargaReportes();
    void show_preview();     // "Vista Previa" (modal)
    void delete_selected();  // "Eliminar Reporte"
    void modify();           // "Modificar" (modal editor)
    void create_new();       // "Crear Nuevo" (modal editor), then CargaReportes

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void on_selection();
    void enable_selection_actions(bool on);

    ReportCentre centre_;
    QListWidget* list_;
    QPlainTextEdit* description_;
    QPushButton* modify_;
    QPushButton* new_;
    QAction* refresh_;
    QAction* preview_;
    QAction* delete_;
};

}  // namespace velmor::report
