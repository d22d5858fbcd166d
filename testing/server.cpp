/*
 * Runs the server under test either inside the test process or as a forked child, and reaches it
 * over loopback HTTP in both cases. ServerHarness creates the database, writes Conexion.ini, then
 * builds the context and the front end that listens on it. ServerProcess prepares a program
 * folder, forks and polls until the server answers; the same object can be killed and started
 * again on its port and folder. Its mutex guards the process id and the kill count.
 */
#include "testing/server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include <httplib.h>

#include "testing/company_database.h"

namespace velmor::testkit {

ServerHarness::ServerHarness(const ServerOptions& options)
    : company_(temp_company_database({.tag = options.tag, .demo = options.demo})),
      registros_(options.registros) {
    write_ini(default_ini());
    context_ = std::make_unique<server::ServerContext>(folder());
    // Set before the front end starts, so no call runs under the default limits.
    context_->limits = options.limits;
    front_ = std::make_unique<server::HttpFront>(*context_, options.http);
    if (!front_->bind("127.0.0.1", 0)) {
        // The destructor does not run after this throw; the members clean up in reverse order,
        // front end before context before database.
        throw std::runtime_error("no free loopback port");
    }
    front_->start();
}

ServerHarness::~ServerHarness() {
    stop();
}

ConexionIni ServerHarness::default_ini() const {
    ConexionIni ini = company_.conexion_ini();
    if (registros_) {
        ini.registros = registros_;
    }
    return ini;
}

// The front end holds a reference to the context, so it must go first. A second call, such as the
// destructor's after a test's own, finds both pointers null and does nothing.
void ServerHarness::stop() {
    front_.reset();
    context_.reset();
}

Reply ServerHarness::call(std::string_view method, const std::vector<std::string>& params) const {
    return http_call(port(), method, params);
}

Reply ServerHarness::request(std::string_view verb, std::string_view path, std::string_view body,
                             const std::multimap<std::string, std::string>& headers) const {
    return http_request(port(), verb, path, body, headers);
}

std::filesystem::path server_exe() {
    return VELMOR_SERVER_EXE;
}

ServerProcess::ServerProcess(const ConexionIni& ini, const ServerProcessOptions& options)
    : own_(std::in_place, "server-process"),
      folder_(own_->path()),
      exe_(options.exe),
      port_(options.port != 0 ? options.port : free_loopback_port()) {
    write_conexion_ini(folder_, ini);
    write_file(folder_ / "puerto.txt", std::to_string(port_) + "\n");
    start();
}

// own_ stays empty, so the caller's folder outlives this object. puerto.txt is overwritten,
// Conexion.ini left alone.
ServerProcess::ServerProcess(std::filesystem::path folder, const ServerProcessOptions& options)
    : folder_(std::move(folder)),
      exe_(options.exe),
      port_(options.port != 0 ? options.port : free_loopback_port()) {
    write_file(folder_ / "puerto.txt", std::to_string(port_) + "\n");
    start();
}

ServerProcess::~ServerProcess() {
    // Runs before the members are destroyed, so the child has ended when own_ removes its folder.
    kill();
}

void ServerProcess::start() {
    // Held during the whole wait for an answer, so kill() and pid() in other threads block until
    // the start has succeeded or failed.
    std::lock_guard lock(mutex_);
    if (pid_ > 0) {
        return;
    }
    // The strings are built before the fork: in the child of a multithreaded process, allocating
    // could block forever on a lock another thread held.
    const std::string exe = exe_.string();
    const std::string dir = folder_.string();
    const std::string log = (folder_ / "server.log").string();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    // execl returns only on failure; _exit then ends the child without running the test process's
    // exit handlers or flushing its copied buffers.
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execl(exe.c_str(), exe.c_str(), "--dir", dir.c_str(), "--bind", "127.0.0.1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        httplib::Client probe("127.0.0.1", port_);
        probe.set_connection_timeout(std::chrono::milliseconds(100));
        // A reply with any status will do, even 404: it proves the server is listening.
        if (probe.Get("/")) {
            return;
        }
        // WNOHANG gives 0 while the child runs. Once it has been reaped its pid may be reused, so
        // pid_ is cleared before the throw.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the server process ended at start; see " + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("the server process did not start; see " + log);
}

void ServerProcess::kill() {
    std::lock_guard lock(mutex_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        // Counts kills made here only; a child killed because its start timed out is not included.
        ++kills_;
    }
}

int ServerProcess::kills() const {
    std::lock_guard lock(mutex_);
    return kills_;
}

pid_t ServerProcess::pid() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

}  // namespace velmor::testkit
