#pragma once
// The preview window of a built report: its pages one below the other, "Exportar a PDF" and
// "Cerrar".
#include <QDialog>
#include <filesystem>

#include "platform/report/render.h"

namespace velmor::report {

class PreviewWindow : public QDialog {
    Q_OBJECT

  public:
    PreviewWindow(Document document, const QString& title, QWidget* parent = nullptr);

    const Document& document() const { return document_; }
    // Writes the report as a PDF. Throws ReportError.
    void export_pdf(const std::filesystem::path& file) const;

  private:
    void ask_and_export();

    Document document_;
};

}  // namespace velmor::report
