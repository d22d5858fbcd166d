/*
 * Gives installer tests a complete, isolated environment: real files and processes, but a scripted
 * server program and a fake systemctl. SetUp writes the folder and redirects the environment
 * variables, and instalacion() then builds an installer over the same paths. The fake systemctl
 * reads its state from one file and logs its calls to another, which is how a test sets up a
 * service and checks what was asked of it.
 */
#pragma once
// An installer folder with "Servicio.ini" and a stand-in server program, the fake systemctl
// first on PATH, the unit folder and the key store inside the test's folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/ui/messages.h"
#include "testing/temp_dir.h"
#include "tools/installer/service_installer.h"

namespace velmor::installer::testing {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::write_file;

inline constexpr const char* kServicio = "API_Velmor_Ruta";
// The program and the service differ by one underscore; the unit file is named after the service.
inline constexpr const char* kPrograma = "API_VelmorRuta";

// Records its arguments beside itself; as the server's --install, writes the unit file.
inline constexpr std::string_view kFakeServer =
    "#!/bin/sh\n"
    "for a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/install-args\"\n"
    "if [ -n \"$FAKE_SERVER_EXIT\" ]; then echo \"Service failed to install\"; exit "
    "\"$FAKE_SERVER_EXIT\"; fi\n"
    ": > \"$VELMOR_UNIT_DIR/API_Velmor_Ruta.service\"\n"
    "echo \"Service installed successfully\"\n";

class InstallerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(instalador);
        fs::create_directories(units);
        write_file(instalador / "Servicio.ini",
                   "[SERVICIO]\r\nAPLICACION=API_VelmorRuta\r\nSERV=API_Velmor_Ruta\r\n");
        write_file(instalador / kPrograma, kFakeServer);
        // The script is started as a program, so it needs the execute permission.
        fs::permissions(instalador / kPrograma, fs::perms::owner_all);
        old_path_ = ::getenv("PATH");
        ::setenv("PATH", (std::string(VELMOR_FAKE_SYSTEMCTL_DIR) + ":" + old_path_).c_str(), 1);
        ::setenv("FAKE_SYSTEMCTL_LOG", log.c_str(), 1);
        ::setenv("FAKE_SYSTEMCTL_STATE_FILE", state.c_str(), 1);
        ::setenv("VELMOR_UNIT_DIR", units.c_str(), 1);
        ::setenv("VELMOR_REGISTRY", (tmp / "registry.ini").c_str(), 1);
        // These switches change what the fakes do, and SUDO_USER could change the account offered
        // at first. Clearing them keeps values from the shell or an earlier test out of this one.
        for (const char* v : {"FAKE_SYSTEMCTL_STATE", "FAKE_SYSTEMCTL_FAIL_ON",
                              "FAKE_SYSTEMCTL_SLEEP_ON", "FAKE_SYSTEMCTL_STOP_STATE",
                              "FAKE_SYSTEMCTL_START_STATE", "FAKE_SERVER_EXIT", "SUDO_USER"}) {
            ::unsetenv(v);
        }
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        ::unsetenv("VELMOR_UNIT_DIR");
        ::unsetenv("VELMOR_REGISTRY");
    }

    ServiceInstaller instalacion() const {
        Tiempos t;
        // Waiting for a state that never comes ends after 400 ms, about eight polls of 50 ms,
        // while the limits for real child processes stay at 20 seconds.
        t.parar = std::chrono::milliseconds(400);
        t.iniciar = std::chrono::milliseconds(400);
        t.instalar = std::chrono::seconds(20);
        t.consulta = std::chrono::milliseconds(50);
        return ServiceInstaller(
            service::ServiceManager({units, "systemctl", std::chrono::seconds(20)}), instalador,
            kPrograma, kServicio, t);
    }
    // A service installed before, in the given state.
    void instalado(std::string_view estado) const {
        // The units folder must exist already, so this is called after SetUp.
        write_file(units / "API_Velmor_Ruta.service", "[Unit]\n");
        write_file(state, std::string(estado) + "\n");
    }
    std::string calls() const { return read_file(log); }

    // Declared first because the paths below are built from it.
    testkit::TempDir tmp{"installer"};
    const fs::path instalador = tmp / "instalador";
    const fs::path units = tmp / "units";
    const fs::path state = tmp / "state";
    const fs::path log = tmp / "calls.log";
    ui::MessageRecorder messages;

  private:
    std::string old_path_;
};

}  // namespace velmor::installer::testing
