/*
 * Starts a program with its standard output on a pipe and keeps the first line it prints. The
 * constructor blocks until that line or the end of the output arrives; wait, kill or the
 * destructor then reaps the process.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace velmor::testkit {

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
    int out[2];
    // O_CLOEXEC closes both ends in the child at exec; the copy made by dup2 lacks the flag and
    // stays open as its output.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    std::string name = program.string();
    std::vector<std::string> args(arguments);
    std::vector<char*> argv{name.data()};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int error = ::posix_spawn(&pid_, name.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (error != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::system_error(error, std::generic_category(), "posix_spawn " + name);
    }
    // Reads byte by byte up to the newline, which is not kept. Output that ends early leaves a
    // partial or empty line.
    for (char c;;) {
        const ssize_t got = ::read(out[0], &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || c == '\n')
            break;
        line_ += c;
    }
    ::close(out[0]);
}

ChildProcess::~ChildProcess() {
    kill(SIGKILL);
}

int ChildProcess::wait() {
    if (pid_ > 0) {
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        // Marks the child as reaped, so later calls return the stored status and never signal a
        // reused process id.
        pid_ = -1;
    }
    return status_;
}

int ChildProcess::kill(int signal) {
    if (pid_ > 0)
        ::kill(pid_, signal);
    return wait();
}

}  // namespace velmor::testkit
