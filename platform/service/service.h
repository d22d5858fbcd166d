#pragma once
// The service manager (systemd): unit files, systemctl and readiness. systemctl runs from an
// argument list (fork/execvp, found on PATH); no shell is involved.
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::service {

// A failed systemctl call or unit-file write; what() names the command and its output.
class ServiceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct UnitSpec {
    std::string name;         // service name without ".service"
    std::string description;  // Description=
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // after the executable
    std::string user;                    // unprivileged account that runs the service
    std::filesystem::path working_directory;
};

// The text of a Type=notify unit that restarts on failure.
std::string unit_text(const UnitSpec& spec);

enum class State { Active, Inactive, Failed, Activating, Unknown };

struct CommandResult {
    int exit_code = -1;      // -1 when the program could not run or ended by a signal
    std::string output;      // standard output and standard error together
    bool timed_out = false;  // killed (with its process group) when the time ran out
};

// Runs a program with arguments, without a shell, and waits for it; with a time-out, at most
// that long. The program starts in a process group of its own, its input /dev/null.
CommandResult run_command(const std::vector<std::string>& argv,
                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// "prog arg1 arg2", for messages.
std::string command_text(const std::vector<std::string>& argv);

class ServiceManager {
  public:
    struct Options {
        // Folder of the unit files; VELMOR_UNIT_DIR overrides the default.
        std::filesystem::path unit_dir;
        std::string systemctl = "systemctl";
        // Longest wait for one systemctl call.
        std::chrono::milliseconds command_timeout = std::chrono::seconds(120);
    };
    ServiceManager();
    explicit ServiceManager(Options options);

    const std::filesystem::path& unit_dir() const { return options_.unit_dir; }
    std::filesystem::path unit_path(std::string_view name) const;

    // Writes <unit_dir>/<name>.service with mode 0644 (replacing an older one).
    std::filesystem::path write_unit(const UnitSpec& spec) const;
    // Removes the unit file; no error when it is missing.
    void remove_unit(std::string_view name) const;

    void daemon_reload() const;
    void enable(std::string_view name) const;
    void disable(std::string_view name) const;
    void start(std::string_view name) const;
    void stop(std::string_view name) const;
    State status(std::string_view name) const;

    // Whether the service's unit file is in the unit folder.
    bool installed(std::string_view name) const;
    // Reads the status every poll until it is one of wanted or the time is over; the last
    // state read.
    State wait_for(std::string_view name, std::initializer_list<State> wanted,
                   std::chrono::milliseconds timeout,
                   std::chrono::milliseconds poll = std::chrono::milliseconds(250)) const;
    // Stops the service when active, disables it, removes its unit file and reloads.
    void uninstall(std::string_view name) const;

  private:
    CommandResult systemctl(std::vector<std::string> args, bool must_succeed) const;
    Options options_;
};

// sd_notify readiness messages; no-ops when not run by systemd.
void notify_ready();
void notify_stopping();

}  // namespace velmor::service
