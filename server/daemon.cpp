/*
 * Turns the command line into one of three runs: installing the service, removing it, or serving
 * until a stop signal arrives. The program folder is settled before the switches are parsed, since
 * both the installed unit and the server work from it. Serving goes strictly forward: signals
 * blocked, settings read, port bound, threads started, readiness told. From then on the main
 * thread only waits for signals and writes the heartbeat, while the front's own threads answer
 * requests. Each run's result becomes the exit status.
 */
#include "server/daemon.h"
#include "platform/text/ascii.h"

#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/service/service.h"
#include "server/http_front.h"
#include "server/startup.h"

namespace velmor::server {

namespace {

namespace fs = std::filesystem;

// With neither install nor uninstall set the process serves. An empty user lets install() take the
// folder's owner.
struct CommandLine {
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    std::string bind = "0.0.0.0";
    std::string user;
};

// "/INSTALL", "-install", "--install" and the like: the switch word, upper-case.
std::optional<std::string> switch_word(std::string_view arg) {
    // The double dash is tested first: with the single-dash test ahead of it, "--install" would
    // lose one dash and become "-INSTALL", which matches no switch.
    if (arg.starts_with("--")) {
        arg.remove_prefix(2);
    } else if (arg.starts_with("/") || arg.starts_with("-")) {
        arg.remove_prefix(1);
    } else {
        // An empty optional equals none of the words it is compared with, so a bare argument ends
        // in the usage text.
        return std::nullopt;
    }
    return text::ascii_upper(arg);
}

// "--dir" has no branch here, so one still present in argv is refused like an unknown switch.
std::optional<CommandLine> parse_command_line(int argc, char** argv) {
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        const auto word = switch_word(argv[i]);
        if (word == "INSTALL") {
            cl.install = true;
        } else if (word == "UNINSTALL") {
            cl.uninstall = true;
        } else if (word == "SILENT") {
            cl.silent = true;
        } else if ((word == "BIND" || word == "USER") && i + 1 < argc) {
            (*word == "BIND" ? cl.bind : cl.user) = argv[++i];
        } else {
            // Also reached by "--bind" or "--user" as the last argument, because their branch
            // needs a value after them.
            std::fprintf(stderr,
                         "Uso: API_VelmorRuta [--dir carpeta] [--bind dirección] "
                         "[/INSTALL [--user usuario] | /UNINSTALL] [/SILENT]\n");
            return std::nullopt;
        }
    }
    return cl;
}

// The account the service will run under when none is given. Empty when the folder cannot be
// examined, belongs to root or has an owner without an account entry; install() refuses all three.
std::string folder_owner(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || st.st_uid == 0) {
        return {};
    }
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // A missing entry is not an error for getpwuid_r: it returns 0 and leaves found null, hence
    // both tests. The name points into buffer, so it is copied into the returned string before
    // buffer goes.
    if (::getpwuid_r(st.st_uid, &pw, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    return found->pw_name;
}

// Silent suppresses only the text; the exit status still tells success from failure.
int install(const CommandLine& cl, const fs::path& folder) {
    const std::string user = cl.user.empty() ? folder_owner(folder) : cl.user;
    auto report = [&](const std::string& text) {
        if (!cl.silent) {
            std::printf("%s\n", text.c_str());
        }
    };
    if (user.empty() || user == "root") {
        report(std::string("Service ") + kServiceName +
               " failed to install: the program folder belongs to root; give --user");
        return 1;
    }
    try {
        service::UnitSpec spec;
        spec.name = kServiceName;
        spec.description = kServiceDisplayName;
        // Resolved now to the real path, because /proc/self/exe names whichever process reads it.
        spec.executable = fs::canonical("/proc/self/exe");
        spec.arguments = {"--dir", folder.string()};
        // The default address is left out of the unit, as the started server falls back to the
        // same one.
        if (cl.bind != "0.0.0.0") {
            spec.arguments.insert(spec.arguments.end(), {"--bind", cl.bind});
        }
        spec.user = user;
        spec.working_directory = folder;
        const service::ServiceManager manager;
        // The unit must be on disk before the reload, and reloaded before it is enabled by name.
        manager.write_unit(spec);
        manager.daemon_reload();
        manager.enable(kServiceName);
    } catch (const std::exception& e) {
        report(std::string("Service ") + kServiceName +
               " failed to install with error: " + e.what());
        return 1;
    }
    report("Service installed successfully");
    return 0;
}

int uninstall(const CommandLine& cl) {
    const service::ServiceManager manager;
    try {
        manager.uninstall(kServiceName);
    } catch (const std::exception& e) {
        if (!cl.silent) {
            std::printf("Service %s failed to uninstall with error: %s\n", kServiceName, e.what());
        }
        return 1;
    }
    if (!cl.silent) {
        std::printf("Service uninstalled successfully\n");
    }
    return 0;
}

int serve(const CommandLine& cl, const fs::path& folder) {
    // Every socket costs a descriptor: take all the system allows (the soft limit is 1,024).
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Blocked before any thread starts, so only the wait below receives them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const text::DateTime now = text::now_local();
    StartupLog log(folder, now);
    log.add("Fecha y hora de proceso: " + StartupLog::stamp(now));
    const std::optional<int> port = read_port(folder, log);
    if (!port) {
        return 1;
    }
    const std::optional<std::size_t> body_limit = read_body_limit(folder, log);
    if (!body_limit) {
        return 1;
    }
    // Declared before the front, which keeps a reference to it, and so destroyed after it.
    ServerContext context(folder);
    HttpFront front(context, HttpLimits{.body_bytes = *body_limit});
    if (!front.bind(cl.bind, *port)) {
        log.add("Error al iniciar el servidor.");
        log.add("No se pudo abrir el puerto " + std::to_string(*port) + ": " +
                std::strerror(errno));
        log.write();
        return 1;
    }
    // The port already listens since bind(), so readiness is announced only once connections can
    // be both accepted and answered.
    front.start();
    log.add("El servidor se conectó correctamente.");
    log.write();
    service::notify_ready();

    const fs::path heartbeat = folder / kHeartbeatFile;
    // Measured on the steady clock, so that setting the system's time neither delays nor hurries a
    // beat.
    auto next_beat = std::chrono::steady_clock::now() + kHeartbeatInterval;
    for (;;) {
        const auto left = next_beat - std::chrono::steady_clock::now();
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
        timespec wait{};
        // The wait is split for timespec: 299.25 s left gives 299 and 250,000,000 ns. A beat
        // already due gives negative parts, raised to 0 so that the wait returns at once.
        wait.tv_sec = std::max<std::time_t>(0, static_cast<std::time_t>(secs.count()));
        wait.tv_nsec = static_cast<long>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(left - secs).count()));
        // A timeout or an interruption returns -1, which matches no stop signal; the clock below
        // then decides whether a beat is due.
        const int sig = sigtimedwait(&stop_signals, nullptr, &wait);
        if (sig == SIGTERM || sig == SIGINT) {
            break;
        }
        if (std::chrono::steady_clock::now() >= next_beat) {
            write_heartbeat(heartbeat, text::now_local());
            // Counted from the planned time, not from now, so delays do not add up. Woken at
            // minute 12 for the beat of minute 5, the loop writes twice in a row and then waits
            // for minute 15.
            next_beat += kHeartbeatInterval;
        }
    }
    service::notify_stopping();
    std::fprintf(stderr, "Servidor detenido.\n");
    front.stop();
    return 0;
}

}  // namespace

// Install wins when both switches are given.
int server_main(int argc, char** argv) {
    try {
        files::init_program_dir(argc, argv, kFolderVariable);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const auto cl = parse_command_line(argc, argv);
    if (!cl) {
        return 2;
    }
    const fs::path folder = files::program_dir();
    if (cl->install) {
        return install(*cl, folder);
    }
    if (cl->uninstall) {
        return uninstall(*cl);
    }
    return serve(*cl, folder);
}

}  // namespace velmor::server
