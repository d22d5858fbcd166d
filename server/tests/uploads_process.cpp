/*
 * Runs the server executable as a child process for the tests. The constructor writes the
 * connection settings and a free loopback port into the process's own folder, forks, and polls
 * over HTTP until it gets an answer. Calls then go to that port as POST requests, and the
 * destructor kills and reaps the child.
 */
#include "server/tests/uploads_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace velmor::server::testing {

namespace {

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, so bind lets the kernel pick the port that getsockname reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

ServerProcess::ServerProcess(const ConexionIni& ini) : port_(free_port()) {
    write_conexion_ini(folder_.path(), ini);
    std::ofstream(folder_.path() / "puerto.txt") << port_ << "\n";
    // Built before fork, so the child only opens, redirects and executes.
    const std::string exe = VELMOR_SERVER_EXE;
    const std::string dir = folder_.path().string();
    const std::string log = (folder_.path() / "server.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execl(exe.c_str(), exe.c_str(), "--dir", dir.c_str(), "--bind", "127.0.0.1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Up to 1000 pauses of 10 ms, so about ten seconds plus the requests. Any status but 0 counts
    // as started, even an error.
    for (int i = 0; i < 1000; ++i) {
        if (http_request(port_, "GET", "/", "").status != 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the server process did not start; see " + log);
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

Reply ServerProcess::call(std::string_view method, const std::vector<std::string>& params) const {
    return http_request(port_, "POST", "/quorv/velmor/Metodo/" + std::string(method),
                        client_body(params));
}

}  // namespace velmor::server::testing
