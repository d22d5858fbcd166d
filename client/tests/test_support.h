/*
 * Gives each test its own folder, deleted when the TempDir object goes, and finds the source tree
 * through VELMOR_SOURCE_DIR or else the current folder.
 */
#pragma once
// A temporary folder per test and a fresh local database in it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <random>
#include <string>

namespace velmor::client::testing {

class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("velmor_client_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        // Process ids are reused, so a folder of the same name may remain from an earlier run.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::filesystem::path source_dir() {
    const char* dir = std::getenv("VELMOR_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

}  // namespace velmor::client::testing
