// The connection values of the key store, the database name they give, the status texts of a
// failed attach and the one running copy.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "client/cipher/cipher.h"
#include "platform/registry/registry.h"
#include "platform/report/printers.h"
#include "platform/report/tests/report_support.h"
#include "testing/temp_dir.h"
#include "tools/printqueue/print_queue.h"
#include "tools/printqueue/queue_settings.h"
#include "tools/printqueue/single_copy.h"

namespace {

using namespace velmor;
using namespace velmor::printqueue;

// The host goes in front only when lr is exactly "R"; "r", "L" and an empty flag give a plain path
// even with a servidor set. A separator is added only if the folder lacks one at its end, and it
// follows the folder's style: C:\Datos gets a backslash, /srv/data a slash, and the mixed
// D:/mixto\datos a slash. An empty folder leaves the bare file name, with no separator that would
// make it a root path.
TEST(QueueSettings, DatabaseNameJoinsTheFolderWithItsOwnSeparator) {
    struct Case {
        const char* lr;
        const char* servidor;
        const char* datos;
        const char* empresa;
        const char* name;
    };
    for (const Case& c : {
             Case{"R", "srv", "C:\\Datos\\", "RUTA.FDB", "srv:C:\\Datos\\RUTA.FDB"},
             Case{"R", "srv", "C:\\Datos", "RUTA.FDB", "srv:C:\\Datos\\RUTA.FDB"},
             Case{"R", "127.0.0.1/3051", "/srv/data", "RUTA.FDB",
                  "127.0.0.1/3051:/srv/data/RUTA.FDB"},
             Case{"R", "srv", "/srv/data/", "RUTA.FDB", "srv:/srv/data/RUTA.FDB"},
             Case{"L", "localhost", "/srv/data/", "RUTA.FDB", "/srv/data/RUTA.FDB"},
             Case{"L", "localhost", "/srv/data", "RUTA.FDB", "/srv/data/RUTA.FDB"},
             Case{"r", "srv", "/srv/data", "RUTA.FDB", "/srv/data/RUTA.FDB"},  // flags are exact
             Case{"", "srv", "", "RUTA.FDB", "RUTA.FDB"},
             Case{"L", "", "D:/mixto\\datos", "RUTA.FDB", "D:/mixto\\datos/RUTA.FDB"},
         }) {
        ConnectionValues v;
        v.lr = c.lr;
        v.servidor = c.servidor;
        v.datos = c.datos;
        v.empresa = c.empresa;
        EXPECT_EQ(database_name(v), c.name) << c.lr << " " << c.datos;
    }
}

TEST(QueueSettings, ReadsTheValuesTheSettingsProgramWrites) {
    testkit::TempDir dir("printqueue-settings");
    setenv("VELMOR_REGISTRY", dir.file("registry.ini").c_str(), 1);
    // An empty key store must throw, not return blank values that would look like settings.
    EXPECT_THROW(read_connection_values(), registry::RegistryError);
    // The password arrives on standard input, and its line end must not become part of it: the
    // value read back below is "clave secreta". The child inherits VELMOR_REGISTRY, so it writes
    // to this test's key store.
    const std::string command = std::string("printf 'clave secreta\\n' | ") +
                                VELMOR_PRINTQUEUE_SETTINGS +
                                " --datos /srv/datos/ --empresa EMPRESA.FDB --lr R --servidor "
                                "srv --usuario SYSDBA --impresora Oficina";
    // The shell returns the status of the last command in the pipe, so zero speaks for the
    // settings program and not for printf.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const ConnectionValues v = read_connection_values();
    EXPECT_EQ(v.datos, "/srv/datos/");
    EXPECT_EQ(v.empresa, "EMPRESA.FDB");
    EXPECT_EQ(v.lr, "R");
    EXPECT_EQ(v.servidor, "srv");
    EXPECT_EQ(v.usuario, "SYSDBA");
    EXPECT_EQ(v.password, "clave secreta");
    EXPECT_EQ(report::stored_printer(report::kOfficePrinterKey), "Oficina");
    // The stored password is the settings cipher's text, never the password itself.
    registry::RegistryData stored;
    // The name is PASSWD here and Passwd in the write below; the test relies on both spellings
    // reaching the same value.
    registry::GetRegistryData(registry::RootKey::LocalMachine, kConnectionKey, stored, "PASSWD");
    EXPECT_EQ(std::get<std::string>(stored).find("clave"), std::string::npos);
    // grep exits with 1 when it counts no matching line, and the helper gives nullopt for that.
    // Searching the whole file also catches a plain copy stored under another name.
    EXPECT_EQ(velmor::report::testing::command_output("grep -c clave " + dir.file("registry.ini")),
              std::nullopt);
    // A password that does not decipher is an error of the settings.
    registry::SetRegistryData(registry::RootKey::LocalMachine, kConnectionKey,
                              std::string("no es cifrado"), registry::kTypeString, "Passwd");
    // The type differs from the RegistryError of an empty store, so a caller can tell a damaged
    // password from missing settings.
    EXPECT_THROW(read_connection_values(), cipher::CipherError);
    unsetenv("VELMOR_REGISTRY");
}

TEST(QueueSettings, ConnectFailureTexts) {
    // Both wordings of the I/O error, with and without the operation, must lead to the folder
    // text. The last row is the fallback: a message that fits no known case gives kConnectingText.
    for (const auto& [message, text] : std::vector<std::pair<std::string, std::string_view>>{
             {"Your user name and password are not defined. Ask your database administrator",
              kBadLoginText},
             {"Unable to complete network request to host \"srv\".", kNoContactText},
             {"I/O error during \"open\" operation for file \"/x.fdb\"\nError while trying to "
              "open file",
              kBadFolderText},
             {"I/O error for file \"C:\\x.fdb\"", kBadFolderText},
             {"unsupported on-disk structure", kConnectingText},
         }) {
        EXPECT_EQ(connect_failure_text(message), text) << message;
    }
}

// One copy per key store: a second copy finds the lock taken until the first ends.
TEST(QueueSettings, OneCopyAtATime) {
    // Separate folders for the key store and the program let the test show which of them decides
    // where the lock lives.
    testkit::TempDir dir("printqueue-copy");
    testkit::TempDir program("printqueue-program");
    setenv("VELMOR_REGISTRY", dir.file("registry.ini").c_str(), 1);
    {
        // The guard holds the lock for as long as it lives, so the inner block sets the moment at
        // which the first copy ends.
        SingleCopy first = take_single_copy(program.path());
        ASSERT_TRUE(first.guard.has_value());
        EXPECT_FALSE(first.another_runs);
        EXPECT_TRUE(std::filesystem::exists(dir / kInstanceLock));
        // Another program folder, the same key store.
        testkit::TempDir other("printqueue-program");
        const SingleCopy second = take_single_copy(other.path());
        EXPECT_TRUE(second.another_runs);
        EXPECT_FALSE(second.guard.has_value());
    }
    // The returned temporary dies at the end of the statement, so this check frees the lock again
    // at once.
    EXPECT_FALSE(take_single_copy(program.path()).another_runs);
    // A key store whose folder cannot hold the lock file: the program folder holds it.
    const auto blocked = testkit::write_file(dir / "archivo", "x");
    // The parent in this path is a regular file, so nothing can be created beneath it, whatever
    // rights the user running the test has.
    setenv("VELMOR_REGISTRY", (blocked / "registry.ini").c_str(), 1);
    const SingleCopy fallback = take_single_copy(program.path());
    EXPECT_TRUE(fallback.guard.has_value());
    EXPECT_TRUE(std::filesystem::exists(program / kInstanceLock));
    unsetenv("VELMOR_REGISTRY");
}

// The program itself: it holds the lock while it runs and ends cleanly on SIGTERM, the database
// engine's own signal handling notwithstanding.
TEST(QueueProgram, HoldsTheLockAndEndsOnSigterm) {
    testkit::TempDir dir("printqueue-program");
    setenv("VELMOR_REGISTRY", dir.file("registry.ini").c_str(), 1);
    // Qt's offscreen platform lets the window program start without a display. Both variables must
    // be set before the spawn, which hands environ to the child.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Connection values of a database that does not exist: the queue keeps trying.
    const std::string command = std::string("printf 'x\\n' | ") + VELMOR_PRINTQUEUE_SETTINGS +
                                " --datos " + dir.path().string() +
                                " --empresa NOEXISTE.FDB --usuario SYSDBA";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // posix_spawn takes an array of mutable char pointers ending in null. The named strings own
    // the characters and must live until the call returns.
    std::string exe = VELMOR_PRINTQUEUE_EXE;
    std::string dir_option = "--dir";
    std::string program = dir.path().string();
    char* argv[] = {exe.data(), dir_option.data(), program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    bool held = false;
    // Up to 100 probes at 100 ms give the program about 10 s to start. The child shares this key
    // store, so another_runs turns true once it holds the lock.
    for (int i = 0; i < 100 && !held; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held = take_single_copy(dir.path()).another_runs;
    }
    EXPECT_TRUE(held);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a connection attempt or two
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = -1;
    pid_t ended = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended, so ended
    // == 0 after the loop means the time ran out.
    for (int i = 0; i < 100 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = ::waitpid(pid, &status, WNOHANG);
    }
    // SIGKILL cannot be caught, so the blocking wait returns and no child outlives the test.
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "still running 10 s after SIGTERM";
    }
    // Death by the signal's default action would make WIFEXITED false; a normal exit shows that
    // the program handled SIGTERM itself. The exit code has a meaning only in that case.
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(take_single_copy(dir.path()).another_runs);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("VELMOR_REGISTRY");
}

}  // namespace
