/*
 * Holds a settings file as a list of lines without their endings and parses a line again each time
 * it is needed, so edits leave comments, blank lines and unrecognised lines in place. A lookup has
 * two steps: find_section gives a range of line indices and find_key searches inside it, for
 * readers and editors alike. Text is UTF-8 in memory and changes to or from Windows-1252 only in
 * load and save. Indices and ranges hold only until a line is inserted or erased.
 */
#include "platform/ini/ini.h"

#include <stdexcept>

#include "platform/files/files.h"
#include "platform/text/ascii.h"
#include "platform/text/codepage.h"

namespace velmor::ini {
namespace {

// The section name of a "[name]" line.
std::optional<std::string_view> section_of(std::string_view line) {
    line = text::trim_blanks(line);
    if (!line.starts_with('[')) {
        return std::nullopt;
    }
    const auto close = line.find(']');
    // A header without "]" still counts: "[Otra" is named "Otra". In "[ A ] x" close is 4, so the
    // three characters after "[" are taken and trimmed to "A"; what follows "]" is ignored.
    return text::trim_blanks(line.substr(1, close == std::string_view::npos ? close : close - 1));
}

// Both are views into the parsed line, valid only while that line is unchanged.
struct KeyValue {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyValue> key_value_of(std::string_view line) {
    const std::string_view t = text::trim_blanks(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') {
        return std::nullopt;
    }
    // The first "=" splits the line, so "PASSWD=YWJj==" has the value "YWJj==".
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyValue{text::trim_blanks(t.substr(0, eq)), text::trim_blanks(t.substr(eq + 1))};
}

// Lines [begin, end) of the first section with that name; begin is the header line.
struct SectionRange {
    std::size_t begin;
    std::size_t end;
};

// The first match wins: get, keys, set and remove do not look into a later section of the same
// name.
std::optional<SectionRange> find_section(const std::vector<std::string>& lines,
                                         std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = section_of(lines[i]);
        if (!name || !text::ascii_iequal(*name, section)) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < lines.size() && !section_of(lines[end])) {
            ++end;
        }
        return SectionRange{i, end};
    }
    return std::nullopt;
}

// The result is an index into lines, not an offset within the section. If a key is repeated, its
// first line is the one found.
std::optional<std::size_t> find_key(const std::vector<std::string>& lines,
                                    const SectionRange& range, std::string_view key) {
    for (std::size_t i = range.begin + 1; i < range.end; ++i) {
        const auto kv = key_value_of(lines[i]);
        if (kv && text::ascii_iequal(kv->key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

void check_name(std::string_view name, std::string_view forbidden) {
    if (text::trim_blanks(name).empty() ||
        name.find_first_of(forbidden) != std::string_view::npos) {
        throw std::invalid_argument("nombre no válido en el archivo de configuración: " +
                                    std::string(name));
    }
}

}  // namespace

IniFile IniFile::load(const std::filesystem::path& path) {
    const auto bytes = files::read_file(path);
    if (!bytes) {
        // exists_ stays false, which tells a missing file from an empty one.
        return IniFile{};
    }
    IniFile ini = parse(text::cp1252_to_utf8(*bytes));
    ini.exists_ = true;
    return ini;
}

IniFile IniFile::parse(std::string_view utf8_text) {
    IniFile ini;
    // The first line break decides the ending for the whole text, so mixed endings are written
    // back as one kind. Text without a line break gets CR LF.
    const auto first_lf = utf8_text.find('\n');
    ini.crlf_ =
        first_lf == std::string_view::npos || (first_lf > 0 && utf8_text[first_lf - 1] == '\r');
    // A final line break adds no empty line: "[A]\nk=1\n" gives two lines. A last line without a
    // break is kept too, and text() will then end it with one.
    while (!utf8_text.empty()) {
        const auto lf = utf8_text.find('\n');
        std::string_view line = utf8_text.substr(0, lf);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        ini.lines_.emplace_back(line);
        utf8_text.remove_prefix(lf == std::string_view::npos ? utf8_text.size() : lf + 1);
    }
    return ini;
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
    const auto range = find_section(lines_, section);
    if (!range) {
        return std::nullopt;
    }
    const auto line = find_key(lines_, *range, key);
    if (!line) {
        return std::nullopt;
    }
    // find_key only returns lines that key_value_of accepts, so the result can be dereferenced.
    return std::string(key_value_of(lines_[*line])->value);
}

std::string IniFile::read(std::string_view section, std::string_view key,
                          std::string_view default_value) const {
    auto value = get(section, key);
    // The default stands in for a missing key only; "Vacio=" gives an empty string.
    return value ? std::move(*value) : std::string(default_value);
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (const auto& line : lines_) {
        const auto name = section_of(line);
        if (!name) {
            continue;
        }
        // Repeated names are listed once, in the spelling of their first header.
        bool seen = false;
        for (const auto& s : out) {
            seen = seen || text::ascii_iequal(s, *name);
        }
        if (!seen) {
            out.emplace_back(*name);
        }
    }
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    const auto range = find_section(lines_, section);
    if (!range) {
        return out;
    }
    for (std::size_t i = range->begin + 1; i < range->end; ++i) {
        if (const auto kv = key_value_of(lines_[i])) {
            // Repeated keys are not merged here, although get reads only the first.
            out.emplace_back(kv->key);
        }
    }
    return out;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    // These characters would change how the name reads back: "A]" would end at the first "]", a
    // key with "=" would be split there, and one starting with ";" would be a comment. The checks
    // come before any edit, so a refused call leaves the lines unchanged.
    check_name(section, "[]\r\n");
    check_name(key, "=[;\r\n");
    // A line break would start a new line of the file, which the readers take as another key.
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        throw std::invalid_argument("el valor de " + std::string(key) +
                                    " no cabe en una línea del archivo de configuración");
    }
    const auto range = find_section(lines_, section);
    if (!range) {
        // A blank line separates the new section, unless the file is empty or already ends with
        // one.
        if (!lines_.empty() && !text::trim_blanks(lines_.back()).empty()) {
            lines_.emplace_back();
        }
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::string(key) + "=" + std::string(value));
        return;
    }
    if (const auto line = find_key(lines_, *range, key)) {
        // The spelling in the file is kept, but not the spacing: "  AutCobros = N" set through
        // "AUTCOBROS" to "S" becomes "AutCobros=S".
        const std::string written_key(key_value_of(lines_[*line])->key);
        lines_[*line] = written_key + "=" + std::string(value);
        return;
    }
    // After the section's last non-blank line.
    std::size_t at = range->end;
    // With the header at 1, keys at 2 and 3, a blank line at 4 and the next header at 5, at goes
    // from 5 to 4 and the key lands before the blank line. The bound keeps it below the header of
    // an empty section.
    while (at > range->begin + 1 && text::trim_blanks(lines_[at - 1]).empty()) {
        --at;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  std::string(key) + "=" + std::string(value));
}

void IniFile::remove(std::string_view section, std::string_view key) {
    const auto range = find_section(lines_, section);
    if (!range) {
        return;
    }
    if (const auto line = find_key(lines_, *range, key)) {
        // Only the first match goes; a repeated key further down then becomes the one get returns.
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
    }
}

std::string IniFile::text() const {
    const std::string_view eol = crlf_ ? "\r\n" : "\n";
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += eol;
    }
    return out;
}

void IniFile::save(const std::filesystem::path& path, std::filesystem::perms mode) const {
    files::write_file_atomic(path, text::utf8_to_cp1252(text()), mode);
}

std::string read_value(const std::filesystem::path& path, std::string_view section,
                       std::string_view key, std::string_view default_value) {
    return IniFile::load(path).read(section, key, default_value);
}

void write_value(const std::filesystem::path& path, std::string_view section, std::string_view key,
                 std::string_view value) {
    IniFile ini = IniFile::load(path);
    // A refused name or value throws here, before the file is touched.
    ini.set(section, key, value);
    // An existing file keeps its permission bits (a file with a password stays private).
    std::error_code ec;
    // This overload reports through ec instead of throwing, so a file whose status cannot be read
    // is written with save's default mode, as a new file is.
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status)) {
        ini.save(path, status.permissions());
    } else {
        ini.save(path);
    }
}

}  // namespace velmor::ini
