#pragma once
// The folder of the files kept beside the program, and whole-file writes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::files {

// The program's folder: the one set by set_program_dir or init_program_dir, else the folder of
// the executable.
std::filesystem::path program_dir();

// Takes the folder from the option "--dir <path>", which is removed from argv (argc shrinks),
// else from the environment variable env_var (when not null and set). Throws
// std::invalid_argument when "--dir" has no value.
void init_program_dir(int& argc, char** argv, const char* env_var);

// Sets the folder explicitly (tests).
void set_program_dir(const std::filesystem::path& dir);

// program_dir() / name.
std::filesystem::path beside_program(std::string_view name);

// The file's bytes; nullopt when it does not exist. Throws std::system_error on other failures.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Writes the bytes to a temporary file in the same folder with the given permission bits,
// flushes it to disk and renames it over path. Throws std::system_error on failure; the old
// file is then left as it was.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::filesystem::perms mode);

}  // namespace velmor::files
