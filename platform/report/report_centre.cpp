/*
 * Keeps the template names of one folder and at most one selected name, and turns template text
 * into a built document. The selection is only a file name, so describing or previewing it reads
 * the file again and picks up saved edits. Drafts hold no state: they work on the text passed in
 * and check name and text before anything is written.
 */
#include "platform/report/report_centre.h"

#include <cctype>
#include <exception>
#include <system_error>

#include "platform/files/files.h"
#include "platform/report/catalog.h"
#include "platform/report/template.h"

namespace velmor::report {

namespace fs = std::filesystem;

ReportCentre::ReportCentre(fs::path dir, db::Attachment* database)
    : dir_(std::move(dir)), database_(database) {
    reload();
}

void ReportCentre::reload() {
    names_ = list_templates(dir_);
    selected_.reset();
}

std::string ReportCentre::select(const std::string& name) {
    // Set before the load, which may throw: an unreadable template can still be modified or
    // removed.
    selected_ = name;
    return load_template(dir_ / name).description;
}

void ReportCentre::deselect() {
    selected_.reset();
}

fs::path ReportCentre::selected_file() const {
    return selected_ ? dir_ / *selected_ : fs::path();
}

Document ReportCentre::preview() const {
    if (!selected_) {
        throw ReportError("No hay un reporte seleccionado");
    }
    ReportInput input;
    input.database = database_;
    return build_report(load_template(selected_file()), input);
}

bool ReportCentre::remove_selected() {
    if (!selected_) {
        return false;
    }
    // Taken before reload(), which resets the selection and would leave selected_file() with an
    // empty path.
    const fs::path file = selected_file();
    std::error_code ec;
    fs::remove(file, ec);
    reload();
    return !fs::exists(file, ec);
}

std::string TemplateDraft::new_template_text() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<report description="Nuevo reporte">
  <page width="80" height="0" margin="3"/>
  <font family="DejaVu Sans" size="8"/>
  <band type="title" height="6">
    <text x="0" y="0" width="74" height="5" align="center" bold="true">Nuevo reporte</text>
  </band>
  <band type="summary" height="5">
    <text x="0" y="0" width="74" height="4" align="right">[$FECHA|dd/mm/yyyy] [$HORA|hh:mm:ss]</text>
  </band>
</report>
)";
}

TemplateDraft::Preview TemplateDraft::build(std::string_view text, db::Attachment* database) {
    Preview preview;
    try {
        ReportInput input;
        input.database = database;
        // Assigned only once parsing and building have both succeeded, so after an exception
        // document stays empty and error holds the reason.
        preview.document = build_report(parse_template(text), input);
    } catch (const std::exception& e) {
        preview.error = e.what();
    }
    return preview;
}

// The length counts bytes, without the extension. Slashes are refused, so the name stays inside
// the folder it is joined to.
bool TemplateDraft::valid_name(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.front() == '.' || name.front() == ' ') {
        return false;
    }
    for (char c : name) {
        // isalnum is undefined for negative values other than EOF, and char may be signed.
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != ' ' && c != '_' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

fs::path TemplateDraft::new_file(const fs::path& dir, std::string_view name) {
    if (!valid_name(name)) {
        throw ReportError("El nombre del reporte no es válido: " + std::string(name));
    }
    return dir / (std::string(name) + std::string(kTemplateExtension));
}

void TemplateDraft::save(const fs::path& file, std::string_view text) {
    // Outside the try, so a parse error reaches the caller with its own message.
    static_cast<void>(parse_template(text));  // a broken template is not saved
    try {
        fs::create_directories(file.parent_path());
        files::write_file_atomic(file, text,
                                 fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::others_read);
    } catch (const std::exception& e) {
        throw ReportError("No se pudo guardar el reporte " + file.string() + ": " + e.what());
    }
}

}  // namespace velmor::report
