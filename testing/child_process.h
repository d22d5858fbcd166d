#pragma once
// A program of the build run as a child process of the test, its first output line read back.
#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace velmor::testkit {

// Starts the program with the arguments and this process's environment, its standard output a
// pipe, and reads that pipe up to the first line end (or its end); the pipe is closed then, so
// a child that writes more gets SIGPIPE. Throws std::system_error when the program cannot be
// started. The destructor kills (SIGKILL) and waits for a child still running.
class ChildProcess {
  public:
    explicit ChildProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first line the child wrote, without its line end.
    const std::string& first_line() const { return line_; }
    // The child, -1 once it was waited for.
    pid_t pid() const { return pid_; }
    // Waits for the child's end; its wait status (WIFEXITED, WEXITSTATUS...).
    int wait();
    // Sends the signal and waits for the child's end; its wait status. A child already waited
    // for gets no signal: its kept status.
    int kill(int signal = SIGKILL);

  private:
    pid_t pid_ = -1;
    int status_ = 0;
    std::string line_;
};

}  // namespace velmor::testkit
