#include "platform/ui/single_instance.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace velmor::ui {
namespace {

// A lock holder child process and the first line it printed.
struct Child {
    pid_t pid = -1;
    std::string line;
    int status = 0;
};

Child start_holder(const std::filesystem::path& file) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = VELMOR_UI_LOCK_HOLDER;
    std::string path = file.string();
    char* argv[] = {program.data(), path.data(), nullptr};
    Child child;
    EXPECT_EQ(::posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        child.line += c;
    ::close(out[0]);
    return child;
}

void kill_and_wait(Child& child, int signal) {
    ::kill(child.pid, signal);
    ::waitpid(child.pid, &child.status, 0);
}

TEST(SingleInstance, SecondCopyRefusedAndCopyAfterKillAccepted) {
    testkit::TempDir dir("lock");
    const std::filesystem::path file = dir / "VelmorRuta.lock";

    Child first = start_holder(file);
    ASSERT_EQ(first.line, "held");

    Child second = start_holder(file);
    EXPECT_EQ(second.line, "busy");
    ::waitpid(second.pid, &second.status, 0);
    EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 3);
    EXPECT_FALSE(SingleInstance::acquire(file).has_value());

    // A crash of the first copy leaves the file behind but no lock.
    kill_and_wait(first, SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(file));
    std::optional<SingleInstance> mine = SingleInstance::acquire(file);
    ASSERT_TRUE(mine.has_value());

    Child third = start_holder(file);
    EXPECT_EQ(third.line, "busy");
    ::waitpid(third.pid, &third.status, 0);

    mine.reset();
    Child fourth = start_holder(file);
    EXPECT_EQ(fourth.line, "held");
    kill_and_wait(fourth, SIGKILL);
}

TEST(SingleInstance, UnusableFolderIsAnError) {
    EXPECT_THROW(SingleInstance::acquire("/nonexistent-folder/VelmorRuta.lock"), std::system_error);
}

}  // namespace
}  // namespace velmor::ui
