/*
 * Holds an flock for as long as a SingleInstance object owns the descriptor. The lock belongs to
 * that one opening of the file, so a second acquire in the same process gets nullopt too. The file
 * itself stays on disk after release; only the lock matters.
 */
#include "platform/ui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace velmor::ui {

std::optional<SingleInstance> SingleInstance::acquire(const std::filesystem::path& lock_file) {
    // Close-on-exec: a program this copy starts must not keep the lock after it ends.
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot open " + lock_file.string());
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because close() may overwrite errno. An interrupted call is simply tried
        // again.
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return std::nullopt;
        throw std::system_error(error, std::generic_category(),
                                "cannot lock " + lock_file.string());
    }
    return SingleInstance(fd);
}

// The source is left with -1, so its destructor does not close the descriptor and drop the lock.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SingleInstance& SingleInstance::operator=(SingleInstance&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace velmor::ui
