#pragma once
// The templates folder of a program: "Reportes" in the program's folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::report {

inline constexpr std::string_view kReportsFolder = "Reportes";

// program_dir / "Reportes"; by default the program's folder (platform/files).
std::filesystem::path reports_dir();
std::filesystem::path reports_dir(const std::filesystem::path& program_dir);

// The file names of the templates in dir: regular files whose extension is kTemplateExtension
// in any letter case, sorted by text without regard to case. A missing folder gives none.
std::vector<std::string> list_templates(const std::filesystem::path& dir);

// The file of the template called name (no extension) in dir: the existing file whose extension
// differs only in case, else dir / (name + kTemplateExtension).
std::filesystem::path template_file(const std::filesystem::path& dir, std::string_view name);

}  // namespace velmor::report
