#pragma once
// Temporary folders of tests and benches.
#include <filesystem>
#include <string>
#include <string_view>

namespace velmor::testkit {

struct TempDirOptions {
    std::string_view tag = "test";  // the folder is named "velmor-<tag>-XXXXXX"
    bool server_writable = false;   // mode 0777: a Firebird server of another user creates files
};

// A new folder under $TMPDIR (/tmp when unset), mode 0755, removed with its contents on
// destruction. Movable; a moved-from TempDir removes nothing.
class TempDir {
  public:
    explicit TempDir(std::string_view tag = "test");
    explicit TempDir(const TempDirOptions& options);
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder.
    const std::filesystem::path& path() const { return path_; }
    // path() / name.
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }
    // (path() / name) as a string, for database names.
    std::string file(std::string_view name) const { return (path_ / name).string(); }

  private:
    void remove() noexcept;
    std::filesystem::path path_;
};

// Writes bytes to a file as they are (no encoding, no line-ending change); returns its path.
std::filesystem::path write_file(const std::filesystem::path& file, std::string_view bytes);
// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);

}  // namespace velmor::testkit
