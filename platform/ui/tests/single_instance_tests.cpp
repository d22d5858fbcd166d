/*
 * Checks the single-instance lock between real processes: helper programs try to take the lock of
 * one file while the test kills them, starts others and takes the lock itself.
 */
#include "platform/ui/single_instance.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace velmor::ui {
namespace {

// A lock holder child process; its first line is "held" or "busy".
testkit::ChildProcess start_holder(const std::filesystem::path& file) {
    return testkit::ChildProcess(VELMOR_UI_LOCK_HOLDER, {file.string()});
}

TEST(SingleInstance, SecondCopyRefusedAndCopyAfterKillAccepted) {
    testkit::TempDir dir("lock");
    const std::filesystem::path file = dir / "VelmorRuta.lock";

    testkit::ChildProcess first = start_holder(file);
    // Waiting for this line makes sure the first helper has the lock before the second one tries.
    ASSERT_EQ(first.first_line(), "held");

    testkit::ChildProcess second = start_holder(file);
    EXPECT_EQ(second.first_line(), "busy");
    const int status = second.wait();
    // The helper returns 3 when the lock is busy.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_FALSE(SingleInstance::acquire(file).has_value());

    // A crash of the first copy leaves the file behind but no lock.
    first.kill(SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(file));
    std::optional<SingleInstance> mine = SingleInstance::acquire(file);
    ASSERT_TRUE(mine.has_value());

    testkit::ChildProcess third = start_holder(file);
    EXPECT_EQ(third.first_line(), "busy");
    third.wait();

    // Destroying the guard frees the lock, so the fourth helper can take it while this process
    // still runs.
    mine.reset();
    testkit::ChildProcess fourth = start_holder(file);
    EXPECT_EQ(fourth.first_line(), "held");
}

TEST(SingleInstance, UnusableFolderIsAnError) {
    EXPECT_THROW(SingleInstance::acquire("/nonexistent-folder/VelmorRuta.lock"), std::system_error);
}

}  // namespace
}  // namespace velmor::ui
