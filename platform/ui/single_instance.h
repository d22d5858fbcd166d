#pragma once
// One running copy of a program: an exclusive lock (flock) on a lock file. The system drops the
// lock when the holder ends in any way, a kill included, so a crashed copy never blocks the next.
#include <filesystem>
#include <optional>

namespace velmor::ui {

class SingleInstance {
  public:
    // Takes the lock on the file, creating it when missing. nullopt when another process holds
    // it; std::system_error when the file cannot be opened or locked for another reason.
    static std::optional<SingleInstance> acquire(const std::filesystem::path& lock_file);

    SingleInstance(SingleInstance&& other) noexcept;
    SingleInstance& operator=(SingleInstance&& other) noexcept;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();  // releases the lock

  private:
    explicit SingleInstance(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace velmor::ui
