/*
 * Installs and controls a systemd service by writing its unit file and running systemctl as a
 * child process. ServiceManager turns an operation into an argument list, run_command executes it
 * without a shell and reports output, exit code and time-out, and the private systemctl method
 * turns failures into ServiceError. The manager keeps nothing but its options, so a state is read
 * afresh on each call. A unit has to be written before it can be enabled or started, and the
 * program it runs has to call notify_ready, because the unit text declares Type=notify.
 */
#include "platform/service/service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace velmor::service {

namespace {

std::string unit_file_name(std::string_view name) {
    return std::string(name) + ".service";
}

// A path value (WorkingDirectory=) is taken literally by systemd: only "%" is escaped.
std::string escape_specifiers(std::string_view value) {
    // A doubled "%" is how systemd spells a literal one: "/srv/50%" becomes "/srv/50%%".
    std::string out;
    for (char c : value) {
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    return out;
}

// Command-line words: quote arguments that hold blanks or quotes, escape "%" specifiers.
std::string quote_arg(std::string_view arg) {
    std::string out;
    // An empty argument is written as "", otherwise the word would vanish from the command line
    // and shift those after it.
    bool needs_quotes = arg.empty();
    for (char c : arg) {
        if (c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\\') {
            needs_quotes = true;
        }
    }
    if (needs_quotes) {
        out += '"';
    }
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
        } else if (needs_quotes && (c == '"' || c == '\\')) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    if (needs_quotes) {
        out += '"';
    }
    return out;
}

}  // namespace

// Joins without quoting, so an argument with a blank looks like two; good for messages, not for
// running.
std::string command_text(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& a : argv) {
        if (!text.empty()) {
            text += ' ';
        }
        text += a;
    }
    return text;
}

std::string unit_text(const UnitSpec& spec) {
    std::string exec = quote_arg(spec.executable.string());
    for (const auto& a : spec.arguments) {
        exec += ' ';
        exec += quote_arg(a);
    }
    std::string t;
    t += "[Unit]\n";
    t += "Description=" + spec.description + "\n";
    // After= only sets the order and Wants= pulls the target in; both are needed to start once the
    // network is up.
    t += "After=network-online.target\n";
    t += "Wants=network-online.target\n";
    t += "\n[Service]\n";
    // With notify, "systemctl start" returns only after the program has sent READY=1 through
    // notify_ready; without that message the start ends in a time-out.
    t += "Type=notify\n";
    t += "User=" + spec.user + "\n";
    t += "WorkingDirectory=" + escape_specifiers(spec.working_directory.string()) + "\n";
    t += "ExecStart=" + exec + "\n";
    t += "Restart=on-failure\n";
    t += "RestartSec=5\n";
    t += "\n[Install]\n";
    t += "WantedBy=multi-user.target\n";
    return t;
}

// Works in two phases under one deadline: first the pipe is read until it closes, then the child
// is reaped. Reading comes first because a child that fills the pipe would block and never exit.
CommandResult run_command(const std::vector<std::string>& argv,
                          std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    CommandResult result;
    if (argv.empty()) {
        return result;
    }
    int fds[2];
    // O_CLOEXEC closes both original ends at exec; the copies made by dup2 do not carry the flag
    // and stay open for the program.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.output = std::strerror(errno);
        return result;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
        // The pointers borrow from argv, which outlives the exec. The array is built before fork,
        // so the child has nothing to allocate for it.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        result.output = std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        // A group of its own lets the time-out kill reach processes the program starts in turn, as
        // long as they stay in that group.
        setpgid(0, 0);
        // Nothing to read: a program asking on the terminal fails instead of waiting.
        const int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
        }
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execvp(args[0], args.data());
        // Reached only when execvp failed. The reason goes through the pipe into output, and _exit
        // skips the exit handlers and stdio buffers copied from the parent.
        const char* msg = std::strerror(errno);
        [[maybe_unused]] auto n = write(STDERR_FILENO, msg, std::strlen(msg));
        _exit(127);
    }
    setpgid(pid, pid);  // also here, so the group exists before any kill below
    // The parent's write end must go, or read would never report the end of the output.
    close(fds[1]);
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    char buffer[4096];
    for (;;) {
        int wait_ms = -1;
        if (timeout) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                result.timed_out = true;
                break;
            }
            // Waits in slices of at most a second, which also keeps the value within int; the loop
            // then recomputes what is left. With 2500 ms left it polls for 1000 ms.
            wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 1000));
        }
        pollfd pfd{fds[0], POLLIN, 0};
        const int ready = poll(&pfd, 1, wait_ms);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // Zero bytes means that no process holds the write end any more, so a background child
            // that inherited it keeps this loop running.
            break;
        }
    }
    close(fds[0]);
    if (result.timed_out) {
        // The negative pid addresses the whole process group.
        kill(-pid, SIGKILL);
    }
    int status = 0;
    for (;;) {
        // The pipe may close before the program ends: the rest of the time still bounds it.
        const pid_t done = waitpid(pid, &status, timeout && !result.timed_out ? WNOHANG : 0);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return result;
        }
        if (done == 0) {
            if (Clock::now() >= deadline) {
                result.timed_out = true;
                kill(-pid, SIGKILL);
            } else {
                usleep(10000);
            }
        }
    }
    // A program ended by a signal or by the time-out keeps the exit code -1.
    if (!result.timed_out && WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

ServiceManager::ServiceManager() : ServiceManager(Options{}) {}

// A unit_dir given in the options wins over the environment variable, and an empty variable counts
// as unset.
ServiceManager::ServiceManager(Options options) : options_(std::move(options)) {
    if (options_.unit_dir.empty()) {
        const char* env = std::getenv("VELMOR_UNIT_DIR");
        options_.unit_dir = env != nullptr && *env != '\0' ? env : "/etc/systemd/system";
    }
}

std::filesystem::path ServiceManager::unit_path(std::string_view name) const {
    return options_.unit_dir / unit_file_name(name);
}

// Writes a temporary file beside the target and renames it over the old one, so a reader sees
// either the old unit or the complete new one.
std::filesystem::path ServiceManager::write_unit(const UnitSpec& spec) const {
    namespace fs = std::filesystem;
    const fs::path path = unit_path(spec.name);
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << unit_text(spec);
        // Closed before the check, so that an error in the last flush is noticed too.
        out.close();
        if (!out) {
            throw ServiceError("No se pudo escribir el archivo " + path.string());
        }
    }
    std::error_code ec;
    fs::permissions(temp,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    ec);
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw ServiceError("No se pudo escribir el archivo " + path.string());
    }
    return path;
}

void ServiceManager::remove_unit(std::string_view name) const {
    std::error_code ec;
    std::filesystem::remove(unit_path(name), ec);
}

// A time-out throws even when must_succeed is false. The exit code -1 of a program that could not
// be forked or died by a signal counts as failure as well.
CommandResult ServiceManager::systemctl(std::vector<std::string> args, bool must_succeed) const {
    args.insert(args.begin(), options_.systemctl);
    CommandResult r = run_command(args, options_.command_timeout);
    if (r.timed_out) {
        throw ServiceError(command_text(args) + ": no terminó a tiempo");
    }
    if (must_succeed && r.exit_code != 0) {
        throw ServiceError(command_text(args) + ": " + r.output);
    }
    return r;
}

void ServiceManager::daemon_reload() const {
    systemctl({"daemon-reload"}, true);
}
void ServiceManager::enable(std::string_view name) const {
    systemctl({"enable", unit_file_name(name)}, true);
}
void ServiceManager::disable(std::string_view name) const {
    systemctl({"disable", unit_file_name(name)}, true);
}
void ServiceManager::start(std::string_view name) const {
    systemctl({"start", unit_file_name(name)}, true);
}
void ServiceManager::stop(std::string_view name) const {
    systemctl({"stop", unit_file_name(name)}, true);
}

State ServiceManager::status(std::string_view name) const {
    // is-active exits with a non-zero code for a service that is not active, so the printed word
    // decides and not the code.
    const CommandResult r = systemctl({"is-active", unit_file_name(name)}, false);
    std::string word = r.output.substr(0, r.output.find_first_of("\r\n"));
    if (word == "active" || word == "reloading") {
        return State::Active;
    }
    if (word == "inactive" || word == "deactivating") {
        return State::Inactive;
    }
    if (word == "failed") {
        return State::Failed;
    }
    if (word == "activating") {
        return State::Activating;
    }
    // Also the result when systemctl could not be executed, as its output is then an error text.
    return State::Unknown;
}

bool ServiceManager::installed(std::string_view name) const {
    std::error_code ec;
    return std::filesystem::is_regular_file(unit_path(name), ec);
}

// Reads the status before looking at the clock, so even a zero timeout gives one real reading. A
// ServiceError from status ends the wait.
State ServiceManager::wait_for(std::string_view name, std::initializer_list<State> wanted,
                               std::chrono::milliseconds timeout,
                               std::chrono::milliseconds poll) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const State state = status(name);
        if (std::find(wanted.begin(), wanted.end(), state) != wanted.end() ||
            std::chrono::steady_clock::now() >= deadline) {
            return state;
        }
        std::this_thread::sleep_for(poll);
    }
}

void ServiceManager::uninstall(std::string_view name) const {
    if (status(name) == State::Active) {
        stop(name);
    }
    // Disabling comes before the removal because systemctl reads the [Install] section of the unit
    // file. If it throws, the file stays and uninstall can be repeated; the reload comes last so
    // that systemd forgets the removed unit.
    disable(name);
    remove_unit(name);
    daemon_reload();
}

void notify_ready() {
    // The 0 leaves NOTIFY_SOCKET in the environment, so notify_stopping can still reach systemd
    // later.
    sd_notify(0, "READY=1");
}
void notify_stopping() {
    sd_notify(0, "STOPPING=1");
}

}  // namespace velmor::service
