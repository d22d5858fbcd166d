/*
 * Makes a uniquely named folder for a test and deletes it with its contents when its owner goes,
 * plus helpers that write and read whole files as bytes. The path doubles as the ownership mark:
 * an empty path means nothing to delete, and the moves, the destructor and the failing constructor
 * rely on that.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace velmor::testkit {

TempDir::TempDir(std::string_view tag) : TempDir(TempDirOptions{.tag = tag}) {}

TempDir::TempDir(const TempDirOptions& options) {
    std::string pattern = (std::filesystem::temp_directory_path() /
                           ("velmor-" + std::string(options.tag) + "-XXXXXX"))
                              .string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
    // mkdtemp makes the folder with mode 0700; chmod then sets the exact mode, whatever the umask.
    const mode_t mode = options.server_writable ? 0777 : 0755;
    if (::chmod(path_.c_str(), mode) != 0) {
        // The destructor does not run for a constructor that throws, so the folder is removed
        // here. errno is saved first because the removal may change it.
        const int error = errno;
        remove();
        throw std::system_error(error, std::generic_category(), "chmod " + pattern);
    }
}

TempDir::~TempDir() {
    remove();
}

// exchange leaves the source path surely empty, which a plain path move does not promise.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void TempDir::remove() noexcept {
    if (!path_.empty()) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a noexcept function;
        // the failure is dropped.
        std::filesystem::remove_all(path_, ec);
        path_.clear();
    }
}

std::filesystem::path write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings out write errors that buffering would hide. A failed open ends here too, as
    // the stream stays failed.
    if (!out.flush()) {
        throw std::system_error(errno, std::generic_category(), "write " + file.string());
    }
    return file;
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velmor::testkit
