#include "platform/service/service.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace velmor::service {

namespace {

std::string unit_file_name(std::string_view name) {
    return std::string(name) + ".service";
}

// A path value (WorkingDirectory=) is taken literally by systemd: only "%" is escaped.
std::string escape_specifiers(std::string_view value) {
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

}  // namespace

std::string unit_text(const UnitSpec& spec) {
    std::string exec = quote_arg(spec.executable.string());
    for (const auto& a : spec.arguments) {
        exec += ' ';
        exec += quote_arg(a);
    }
    std::string t;
    t += "[Unit]\n";
    t += "Description=" + spec.description + "\n";
    t += "After=network-online.target\n";
    t += "Wants=network-online.target\n";
    t += "\n[Service]\n";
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

CommandResult run_command(const std::vector<std::string>& argv) {
    CommandResult result;
    if (argv.empty()) {
        return result;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.output = std::strerror(errno);
        return result;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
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
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execvp(args[0], args.data());
        const char* msg = std::strerror(errno);
        [[maybe_unused]] auto n = write(STDERR_FILENO, msg, std::strlen(msg));
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

ServiceManager::ServiceManager() : ServiceManager(Options{}) {}

ServiceManager::ServiceManager(Options options) : options_(std::move(options)) {
    if (options_.unit_dir.empty()) {
        const char* env = std::getenv("VELMOR_UNIT_DIR");
        options_.unit_dir = env != nullptr && *env != '\0' ? env : "/etc/systemd/system";
    }
}

std::filesystem::path ServiceManager::unit_path(std::string_view name) const {
    return options_.unit_dir / unit_file_name(name);
}

std::filesystem::path ServiceManager::write_unit(const UnitSpec& spec) const {
    namespace fs = std::filesystem;
    const fs::path path = unit_path(spec.name);
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << unit_text(spec);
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

CommandResult ServiceManager::systemctl(std::vector<std::string> args, bool must_succeed) const {
    args.insert(args.begin(), options_.systemctl);
    CommandResult r = run_command(args);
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
    return State::Unknown;
}

void notify_ready() {
    sd_notify(0, "READY=1");
}
void notify_stopping() {
    sd_notify(0, "STOPPING=1");
}

}  // namespace velmor::service
