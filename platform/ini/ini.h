#pragma once
// Windows-style settings files: [sections] of key=value lines. Sections and keys compare
// without regard to case; values are taken verbatim (no escapes, quotes or lists, blanks around
// "=" and at the ends trimmed, as Windows does). The file is Windows-1252 on disk, UTF-8 here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::ini {

class IniFile {
public:
    IniFile() = default;
    // Reads a file; a missing file gives an empty IniFile (exists() false). CR LF and LF both read.
    static IniFile load(const std::filesystem::path& path);
    static IniFile parse(std::string_view utf8_text);

    bool exists() const { return exists_; }
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::string read(std::string_view section, std::string_view key,
                     std::string_view default_value = {}) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Sets a value, keeping every other line as it was; adds the section or key when missing.
    void set(std::string_view section, std::string_view key, std::string_view value);
    void remove(std::string_view section, std::string_view key);

    // The whole text (UTF-8) with the line ending the file had (CR LF for a new file).
    std::string text() const;
    // Writes the whole file to a temporary file beside it and renames it over the old one.
    // mode: permission bits of the written file (0600 for files that hold a password).
    void save(const std::filesystem::path& path, std::filesystem::perms mode =
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read) const;

private:
    std::vector<std::string> lines_;
    bool crlf_ = true;
    bool exists_ = false;
};

// Reads one value of a file (default when the file or key is missing).
std::string read_value(const std::filesystem::path& path, std::string_view section,
                       std::string_view key, std::string_view default_value = {});
// Writes one value into a file, keeping the other lines.
void write_value(const std::filesystem::path& path, std::string_view section, std::string_view key,
                 std::string_view value);

}  // namespace velmor::ini
