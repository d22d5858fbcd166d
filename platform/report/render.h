#pragma once
// Building a report from a template and its data, and its outputs: PDF, printer, page images.
// Needs a QGuiApplication (fonts).
#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/report/template.h"
#include "platform/report/value.h"

class QPainter;

namespace velmor::db {
class Attachment;
}

namespace velmor::report {

// What a report is built from.
struct ReportInput {
    db::Attachment* database = nullptr;  // the template's queries run here; nullptr: none may
    Variables variables;                 // by upper-case name
    DataSets datasets;                   // by name, as the template names them
    std::filesystem::path picture_dir;   // pictures' folder; empty: the program's folder
};

// A built report: its pages laid out, ready to paint on any device.
class Document {
  public:
    Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    double page_width_mm() const;
    double page_height_mm() const;  // a roll's height is its content's
    int page_count() const;
    // Paints page (0-based) with the painter's origin at the page's top-left corner.
    void paint(QPainter& painter, int page) const;
    // The page's text objects in order, one per line (for tests and diagnostics).
    std::string page_text(int page) const;

    struct Impl;

  private:
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend Document build_report(const Template&, const ReportInput&);
};

// Runs the queries (one read-only transaction, SELECTs only) and lays the bands out.
// Throws ReportError with the reason (a query's database error included).
Document build_report(const Template& report, const ReportInput& input);

// Writes the document as a PDF. Throws ReportError when the file cannot be written.
void write_pdf(const Document& document, const std::filesystem::path& file);

// Prints one copy on the named printer of the printing system, without a dialog. Throws
// ReportError when the printer is not installed or the job cannot be sent.
void print_document(const Document& document, std::string_view printer, std::string_view job_name);

// One page as an image at the given resolution, white background.
QImage page_image(const Document& document, int page, double dpi);

}  // namespace velmor::report
