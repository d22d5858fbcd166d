/*
 * Finds the program's folder and reads and replaces whole files. The folder comes from a
 * configured value if one was set, otherwise from the location of the executable, and the
 * configured value is guarded by a mutex. Writing goes through a temporary file that is renamed
 * over the target, so readers see either the old content or the new. Failed system calls are
 * thrown as std::system_error with the path in the message.
 */
#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace velmor::files {
namespace {

std::mutex& dir_mutex() {
    static std::mutex m;
    return m;
}

std::optional<std::filesystem::path>& configured_dir() {
    static std::optional<std::filesystem::path> dir;
    return dir;
}

// Reads errno, so it has to be called straight after the failed system call.
[[noreturn]] void throw_errno(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Closes a descriptor and removes the temporary file unless released.
class TempFile {
  public:
    TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The descriptor is marked as closed even on an error, because Linux has freed the number by
    // then and a second close could hit a file opened elsewhere.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    void release() { path_.clear(); }

  private:
    int fd_;
    std::string path_;
};

}  // namespace

// The lock covers only the copy of the configured value. Without one, the current directory serves
// when the link to the executable can't be read.
std::filesystem::path program_dir() {
    {
        const std::lock_guard lock(dir_mutex());
        if (configured_dir()) {
            return *configured_dir();
        }
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path();
    }
    return exe.parent_path();
}

// Takes the first --dir and its value out of the arguments, so later parsing doesn't see them; the
// variable is read only if --dir is absent, and an empty one is ignored.
void init_program_dir(int& argc, char** argv, const char* env_var) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") != 0) {
            continue;
        }
        if (i + 1 >= argc) {
            throw std::invalid_argument("la opción --dir necesita una carpeta");
        }
        set_program_dir(argv[i + 1]);
        // The closing null pointer moves too: with argc 4 and "--dir x a", argv[1] becomes "a",
        // argv[2] null and argc 2.
        for (int k = i; k + 2 <= argc; ++k) {
            argv[k] = argv[k + 2];
        }
        argc -= 2;
        return;
    }
    if (env_var != nullptr) {
        if (const char* value = std::getenv(env_var); value != nullptr && *value != '\0') {
            set_program_dir(value);
        }
    }
}

void set_program_dir(const std::filesystem::path& dir) {
    const std::lock_guard lock(dir_mutex());
    configured_dir() = dir;
}

std::filesystem::path beside_program(std::string_view name) {
    return program_dir() / name;
}

// A missing file gives nullopt, while an empty one gives an empty string; other failures throw.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw_errno("no se pudo abrir", path);
    }
    // With an empty path the guard only closes the descriptor and deletes nothing.
    TempFile guard(fd, {});
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno("no se pudo leer", path);
        }
        if (n == 0) {
            break;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::filesystem::perms mode) {
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    // The temporary file sits in the target's folder because rename can't cross file systems.
    std::string pattern = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        throw_errno("no se pudo crear un archivo temporal para", path);
    }
    TempFile tmp(fd, pattern);
    // mkostemp creates the file for its owner alone, and fchmod sets the wanted mode regardless of
    // the umask.
    if (::fchmod(fd, static_cast<mode_t>(mode & std::filesystem::perms::mask)) != 0) {
        throw_errno("no se pudieron fijar los permisos de", path);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno("no se pudo escribir", path);
        }
        // A write may take only part of the data, so the next one continues from here.
        done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (::fsync(fd) != 0) {
        throw_errno("no se pudo escribir", path);
    }
    if (tmp.close() != 0) {
        throw_errno("no se pudo escribir", path);
    }
    if (::rename(tmp.path().c_str(), path.c_str()) != 0) {
        throw_errno("no se pudo reemplazar", path);
    }
    // The temporary name no longer exists, so the destructor has nothing to remove.
    tmp.release();
    // Syncing the folder makes the rename itself last through a crash. Errors are ignored here, as
    // the new file is already in place.
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
}

}  // namespace velmor::files
