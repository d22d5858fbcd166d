/*
 * Finds report templates on disk by names that may differ in letter case from the files. The
 * folder scan works with error codes, so an unreadable folder gives an empty or shorter list
 * instead of an exception. The name lookup tries the exact file first and falls back on that scan.
 */
#include "platform/report/catalog.h"

#include <algorithm>
#include <system_error>

#include "platform/files/files.h"
#include "platform/report/template.h"
#include "platform/text/ascii.h"

namespace velmor::report {

namespace fs = std::filesystem;

fs::path reports_dir() {
    return reports_dir(files::program_dir());
}

fs::path reports_dir(const fs::path& program_dir) {
    return program_dir / kReportsFolder;
}

std::vector<std::string> list_templates(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (text::ascii_iequal(it->path().extension().string(), kTemplateExtension)) {
            names.push_back(name);
        }
    }
    // Names equal but for case are ordered by their bytes, so the order is the same on every run:
    // "A" comes before "a".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = text::ascii_upper(a), ub = text::ascii_upper(b);
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

fs::path template_file(const fs::path& dir, std::string_view name) {
    const std::string wanted = std::string(name) + std::string(kTemplateExtension);
    std::error_code ec;
    if (fs::is_regular_file(dir / wanted, ec)) {
        return dir / wanted;
    }
    for (const std::string& file : list_templates(dir)) {
        if (text::ascii_iequal(file, wanted)) {
            return dir / file;
        }
    }
    // Nothing matched: the caller gets a path that does not exist and has to check it.
    return dir / wanted;
}

}  // namespace velmor::report
