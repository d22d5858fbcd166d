#include "platform/service/service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace velmor::service;

namespace {

using velmor::testkit::read_file;

// A temporary unit folder and the fake systemctl first on PATH.
class FakeSystemd : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "units");
        log_ = dir_ / "calls.log";
        old_path_ = ::getenv("PATH");
        ::setenv("PATH", (std::string(VELMOR_SERVICE_TEST_DATA) + ":" + old_path_).c_str(), 1);
        ::setenv("FAKE_SYSTEMCTL_LOG", log_.c_str(), 1);
        ::unsetenv("FAKE_SYSTEMCTL_EXIT");
        ::unsetenv("FAKE_SYSTEMCTL_STATE");
    }
    void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }
    ServiceManager manager() const { return ServiceManager({dir_ / "units", "systemctl"}); }

    velmor::testkit::TempDir tmp_{"service"};
    const fs::path dir_ = tmp_.path();
    fs::path log_;
    std::string old_path_;
};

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
    EXPECT_NE(unit_text(spec).find(" 50%%\n"), std::string::npos);
    EXPECT_NE(unit_text(spec).find("WorkingDirectory=/srv/50%%\n"), std::string::npos);
}

TEST_F(FakeSystemd, WriteUnitAndRemoveIt) {
    const auto m = manager();
    const fs::path path = m.write_unit(sample_unit());
    EXPECT_EQ(path, dir_ / "units" / "API_Velmor_Ruta.service");
    EXPECT_EQ(read_file(path), unit_text(sample_unit()));
    const auto perms = fs::status(path).permissions();
    EXPECT_EQ(perms & fs::perms::others_write, fs::perms::none);
    EXPECT_NE(perms & fs::perms::others_read, fs::perms::none);
    m.remove_unit("API_Velmor_Ruta");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_NO_THROW(m.remove_unit("API_Velmor_Ruta"));
}

TEST_F(FakeSystemd, CommandsPassArgumentListsWithoutShell) {
    const auto m = manager();
    m.daemon_reload();
    m.enable("API_Velmor_Ruta");
    m.start("API_Velmor_Ruta");
    m.stop("API_Velmor_Ruta");
    m.disable("API_Velmor_Ruta");
    EXPECT_EQ(read_file(log_),
              "--\ndaemon-reload\n"
              "--\nenable\nAPI_Velmor_Ruta.service\n"
              "--\nstart\nAPI_Velmor_Ruta.service\n"
              "--\nstop\nAPI_Velmor_Ruta.service\n"
              "--\ndisable\nAPI_Velmor_Ruta.service\n");
    // A name with shell syntax stays one argument.
    m.start("a; touch x");
    EXPECT_NE(read_file(log_).find("--\nstart\na; touch x.service\n"), std::string::npos);
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(FakeSystemd, FailingSystemctlThrowsWithItsOutput) {
    ::setenv("FAKE_SYSTEMCTL_EXIT", "1", 1);
    EXPECT_THROW(manager().enable("API_Velmor_Ruta"), ServiceError);
}

TEST_F(FakeSystemd, MissingSystemctlThrows) {
    const ServiceManager m({dir_ / "units", "velmor-no-such-program"});
    EXPECT_THROW(m.daemon_reload(), ServiceError);
}

TEST_F(FakeSystemd, StatusReadsIsActive) {
    const struct {
        const char* word;
        State state;
    } cases[] = {{"active", State::Active},         {"inactive", State::Inactive},
                 {"failed", State::Failed},         {"activating", State::Activating},
                 {"deactivating", State::Inactive}, {"unknown", State::Unknown}};
    for (const auto& c : cases) {
        ::setenv("FAKE_SYSTEMCTL_STATE", c.word, 1);
        EXPECT_EQ(manager().status("API_Velmor_Ruta"), c.state) << c.word;
    }
}

TEST(RunCommand, CollectsOutputAndExitCode) {
    const CommandResult r = run_command({"sh", "-c", "echo hola; echo error >&2; exit 4"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_NE(r.output.find("hola"), std::string::npos);
    EXPECT_NE(r.output.find("error"), std::string::npos);
    EXPECT_EQ(run_command({"velmor-no-such-program"}).exit_code, 127);
}
