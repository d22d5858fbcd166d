#pragma once
// The rules of the report centre: the templates of a program's "Reportes" folder, the selected
// one's description, its preview, its removal; and the editing of a template's text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/render.h"

namespace velmor::db {
class Attachment;
}

namespace velmor::report {

inline constexpr std::string_view kDeleteQuestion =
    "Esta seguro que desea eliminar el reporte seleccionado?";

class ReportCentre {
  public:
    // database: where the templates' queries run in previews (may be null).
    ReportCentre(std::filesystem::path dir, db::Attachment* database);

    const std::filesystem::path& dir() const { return dir_; }
    db::Attachment* database() const { return database_; }
    // The template file names, sorted (list_templates).
    const std::vector<std::string>& names() const { return names_; }
    // Reads the folder again; the selection is dropped.
    void reload();

    // Selects an entry and returns its description. Throws ReportError when the template cannot
    // be read; the entry stays selected.
    std::string select(const std::string& name);
    void deselect();
    const std::optional<std::string>& selected() const { return selected_; }
    // "Modificar", "Vista Previa" and "Eliminar Reporte" need a selected entry.
    bool has_selection() const { return selected_.has_value(); }
    std::filesystem::path selected_file() const;

    // Loads the selected template again and builds it without variables. Throws ReportError.
    Document preview() const;

    // Deletes the selected template's file after the caller's Yes, then reloads. True when the
    // file is gone; a failed delete is not reported.
    bool remove_selected();

  private:
    std::filesystem::path dir_;
    db::Attachment* database_;
    std::vector<std::string> names_;
    std::optional<std::string> selected_;
};

// The text of a template being edited and its live preview.
class TemplateDraft {
  public:
    // The text a new template starts from.
    static std::string new_template_text();

    // The preview of a text: the built document, or the reason it cannot be built.
    struct Preview {
        std::optional<Document> document;
        std::string error;
    };
    static Preview build(std::string_view text, db::Attachment* database);

    // A name a template file may take: letters, digits, blanks, "_", "-" and "." (not first).
    static bool valid_name(std::string_view name);

    // dir/<name><kTemplateExtension> for a new template. Throws ReportError when the name is
    // not valid.
    static std::filesystem::path new_file(const std::filesystem::path& dir, std::string_view name);

    // Writes the text to file, replacing it atomically. Throws ReportError when the text is no
    // valid template or the file cannot be written.
    static void save(const std::filesystem::path& file, std::string_view text);
};

}  // namespace velmor::report
