#include "platform/service/service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace velmor::service;

namespace {

using velmor::testkit::read_file;

// A temporary unit folder and the fake systemctl first on PATH.
class FakeSystemd : public ::testing::Test {
  protected:
    // The old PATH is saved before it is changed, and TearDown restores only that. The
    // FAKE_SYSTEMCTL_ variables are cleared here instead, so a setting left by an earlier test
    // cannot leak into the next one.
    void SetUp() override {
        fs::create_directories(dir_ / "units");
        log_ = dir_ / "calls.log";
        old_path_ = ::getenv("PATH");
        ::setenv("PATH", (std::string(VELMOR_SERVICE_TEST_DATA) + ":" + old_path_).c_str(), 1);
        ::setenv("FAKE_SYSTEMCTL_LOG", log_.c_str(), 1);
        ::unsetenv("FAKE_SYSTEMCTL_EXIT");
        for (const char* name : {"FAKE_SYSTEMCTL_STATE", "FAKE_SYSTEMCTL_STATE_FILE",
                                 "FAKE_SYSTEMCTL_FAIL_ON", "FAKE_SYSTEMCTL_SLEEP_ON"}) {
            ::unsetenv(name);
        }
    }
    void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }
    // Passes the unit folder explicitly, so VELMOR_UNIT_DIR has no influence; the command time-out
    // keeps its default of 120 seconds.
    ServiceManager manager() const { return ServiceManager({dir_ / "units", "systemctl"}); }

    velmor::testkit::TempDir tmp_{"service"};
    // Initialised from tmp_, so it has to be declared after it.
    const fs::path dir_ = tmp_.path();
    fs::path log_;
    std::string old_path_;
};

// The folder holds a blank on purpose: ExecStart has to quote it and WorkingDirectory must not.
UnitSpec sample_unit() {
    return {"API_Velmor_Ruta",
            "API Velmor Ruta",
            "/opt/velmor ruta/API_VelmorRuta",
            {"--folder", "/opt/velmor ruta"},
            "velmor",
            "/opt/velmor ruta"};
}

}  // namespace

TEST(UnitText, NotifyServiceWithUserFolderAndRestart) {
    const std::string text = unit_text(sample_unit());
    EXPECT_NE(text.find("Description=API Velmor Ruta\n"), std::string::npos);
    EXPECT_NE(text.find("Type=notify\n"), std::string::npos);
    EXPECT_NE(text.find("User=velmor\n"), std::string::npos);
    // systemd takes a path setting literally: quotes would make it a relative path.
    EXPECT_NE(text.find("WorkingDirectory=/opt/velmor ruta\n"), std::string::npos);
    // Only the words with a blank are quoted; "--folder" stays bare.
    EXPECT_NE(text.find("ExecStart=\"/opt/velmor ruta/API_VelmorRuta\" --folder \"/opt/velmor "
                        "ruta\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("Restart=on-failure\n"), std::string::npos);
    EXPECT_NE(text.find("WantedBy=multi-user.target\n"), std::string::npos);
}

TEST(UnitText, PercentIsNotASpecifier) {
    UnitSpec spec = sample_unit();
    spec.arguments = {"50%"};
    spec.working_directory = "/srv/50%";
    // "50%" holds no blank or quote, so it is doubled to "50%%" but not quoted.
    EXPECT_NE(unit_text(spec).find(" 50%%\n"), std::string::npos);
    EXPECT_NE(unit_text(spec).find("WorkingDirectory=/srv/50%%\n"), std::string::npos);
}

TEST_F(FakeSystemd, WriteUnitAndRemoveIt) {
    const auto m = manager();
    const fs::path path = m.write_unit(sample_unit());
    EXPECT_EQ(path, dir_ / "units" / "API_Velmor_Ruta.service");
    // The file must hold the unit text byte for byte, with nothing left from the temporary file
    // step.
    EXPECT_EQ(read_file(path), unit_text(sample_unit()));
    const auto perms = fs::status(path).permissions();
    // The two bits show mode 0644 from the side of other users: they may read the unit but not
    // write it.
    EXPECT_EQ(perms & fs::perms::others_write, fs::perms::none);
    EXPECT_NE(perms & fs::perms::others_read, fs::perms::none);
    m.remove_unit("API_Velmor_Ruta");
    EXPECT_FALSE(fs::exists(path));
    // A second removal finds no file and must stay silent.
    EXPECT_NO_THROW(m.remove_unit("API_Velmor_Ruta"));
}

TEST_F(FakeSystemd, CommandsPassArgumentListsWithoutShell) {
    const auto m = manager();
    m.daemon_reload();
    m.enable("API_Velmor_Ruta");
    m.start("API_Velmor_Ruta");
    m.stop("API_Velmor_Ruta");
    m.disable("API_Velmor_Ruta");
    // The log has "--" for each call and then one argument a line, so a wrongly split argument
    // would show as an extra line. The ".service" suffix is added by the manager.
    EXPECT_EQ(read_file(log_),
              "--\ndaemon-reload\n"
              "--\nenable\nAPI_Velmor_Ruta.service\n"
              "--\nstart\nAPI_Velmor_Ruta.service\n"
              "--\nstop\nAPI_Velmor_Ruta.service\n"
              "--\ndisable\nAPI_Velmor_Ruta.service\n");
    // A name with shell syntax stays one argument.
    m.start("a; touch x");
    // The log goes on growing over the calls, hence a search and not a comparison of the whole
    // text.
    EXPECT_NE(read_file(log_).find("--\nstart\na; touch x.service\n"), std::string::npos);
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(FakeSystemd, FailingSystemctlThrowsWithItsOutput) {
    ::setenv("FAKE_SYSTEMCTL_EXIT", "1", 1);
    // enable demands success, so the exit code 1 must come back as an exception.
    EXPECT_THROW(manager().enable("API_Velmor_Ruta"), ServiceError);
}

TEST_F(FakeSystemd, MissingSystemctlThrows) {
    const ServiceManager m({dir_ / "units", "velmor-no-such-program"});
    // The exec fails in the child, which ends with 127; to the manager that is a failed command
    // like any other.
    EXPECT_THROW(m.daemon_reload(), ServiceError);
}

TEST_F(FakeSystemd, StatusReadsIsActive) {
    const struct {
        const char* word;
        State state;
    } cases[] = {{"active", State::Active},         {"inactive", State::Inactive},
                 {"failed", State::Failed},         {"activating", State::Activating},
                 {"deactivating", State::Inactive}, {"unknown", State::Unknown}};
    // The word is set in this process's environment and read by the child at each call.
    // "deactivating" maps to Inactive, and a word outside the known ones to Unknown.
    for (const auto& c : cases) {
        ::setenv("FAKE_SYSTEMCTL_STATE", c.word, 1);
        EXPECT_EQ(manager().status("API_Velmor_Ruta"), c.state) << c.word;
    }
}

TEST(RunCommand, CollectsOutputAndExitCode) {
    // Both streams share one pipe. Each text is searched for on its own, so their order is not
    // part of the test.
    const CommandResult r = run_command({"sh", "-c", "echo hola; echo error >&2; exit 4"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_NE(r.output.find("hola"), std::string::npos);
    EXPECT_NE(r.output.find("error"), std::string::npos);
    EXPECT_EQ(run_command({"velmor-no-such-program"}).exit_code, 127);
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

}  // namespace

TEST(RunCommand, TimeOutKillsTheProgramAndWhatItStarted) {
    velmor::testkit::TempDir tmp("runcommand");
    const fs::path marker = tmp / "late";
    const auto begun = Clock::now();
    // The background child keeps the output pipe open; it is killed with its group.
    const CommandResult r = run_command(
        {"sh", "-c", "(sleep 2; touch '" + marker.string() + "') & echo started; sleep 30"},
        milliseconds(300));
    // The time-out strikes at 0.3 s, while the background subshell would create the marker at 2 s
    // and the shell itself would run for 30 s.
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.exit_code, -1);
    // Output read before the kill is kept.
    EXPECT_NE(r.output.find("started"), std::string::npos);
    EXPECT_LT(Clock::now() - begun, std::chrono::seconds(2));
    // Waits past the 2 s at which a surviving subshell would have written the marker; without this
    // pause the check below would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_FALSE(fs::exists(marker));

    // A program that closes its output but goes on running is still bounded.
    const CommandResult closed =
        run_command({"sh", "-c", "exec >/dev/null 2>&1; sleep 30"}, milliseconds(300));
    // Here the pipe ends at once, so the time-out has to be found while waiting for the process
    // and not while reading.
    EXPECT_TRUE(closed.timed_out);
    // Nothing waits on the terminal: the input is empty.
    EXPECT_EQ(run_command({"sh", "-c", "cat; echo fin"}, milliseconds(5000)).output, "fin\n");
    // Within the time: the exit code as usual.
    const CommandResult quick = run_command({"sh", "-c", "exit 3"}, milliseconds(5000));
    EXPECT_FALSE(quick.timed_out);
    EXPECT_EQ(quick.exit_code, 3);
}

TEST_F(FakeSystemd, HangingSystemctlIsAnErrorAfterTheCommandTimeOut) {
    ::setenv("FAKE_SYSTEMCTL_SLEEP_ON", "stop", 1);
    // A command time-out of 300 ms in place of the default keeps the test short; the limit of 3 s
    // below leaves room for a slow machine.
    ServiceManager::Options options{dir_ / "units", "systemctl", milliseconds(300)};
    const ServiceManager m(options);
    const auto begun = Clock::now();
    EXPECT_THROW(m.stop("API_Velmor_Ruta"), ServiceError);
    EXPECT_LT(Clock::now() - begun, std::chrono::seconds(3));
}

TEST_F(FakeSystemd, InstalledWaitForAndUninstall) {
    const auto m = manager();
    EXPECT_FALSE(m.installed("API_Velmor_Ruta"));
    m.write_unit(sample_unit());
    EXPECT_TRUE(m.installed("API_Velmor_Ruta"));

    const fs::path state = dir_ / "state";
    ::setenv("FAKE_SYSTEMCTL_STATE_FILE", state.c_str(), 1);
    // The state now comes from a file, which stays "active" for the rest of the test.
    velmor::testkit::write_file(state, "active\n");
    // Never reached: the last state after the time.
    const auto begun = Clock::now();
    EXPECT_EQ(m.wait_for("API_Velmor_Ruta", {State::Inactive, State::Failed}, milliseconds(300),
                         milliseconds(50)),
              State::Active);
    // wait_for sets its deadline after begun was taken, so it cannot give up before 300 ms have
    // passed.
    EXPECT_GE(Clock::now() - begun, milliseconds(300));
    // The first reading already matches, so the default poll of 250 ms is never slept.
    EXPECT_EQ(m.wait_for("API_Velmor_Ruta", {State::Active}, milliseconds(300)), State::Active);

    // Drops the is-active calls logged by wait_for, so that the log below holds those of uninstall
    // alone.
    fs::remove(log_);
    m.uninstall("API_Velmor_Ruta");
    EXPECT_FALSE(m.installed("API_Velmor_Ruta"));
    // Fixes the order: the state is asked first, an active service is stopped, and the reload
    // follows the disable.
    EXPECT_EQ(read_file(log_),
              "--\nis-active\nAPI_Velmor_Ruta.service\n"
              "--\nstop\nAPI_Velmor_Ruta.service\n"
              "--\ndisable\nAPI_Velmor_Ruta.service\n"
              "--\ndaemon-reload\n");
    // An inactive service is not stopped; a refused disable leaves the unit file.
    m.write_unit(sample_unit());
    ::setenv("FAKE_SYSTEMCTL_FAIL_ON", "disable", 1);
    // disable throws before remove_unit is reached, which is why the file is still there
    // afterwards.
    EXPECT_THROW(m.uninstall("API_Velmor_Ruta"), ServiceError);
    EXPECT_TRUE(m.installed("API_Velmor_Ruta"));
}
