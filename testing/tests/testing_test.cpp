// The test-support library: folders go away, settings files are what the readers expect, child
// processes hand back their first line and end, the databases are fresh and the server answers
// in-process and as a child process.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "client/local_database.h"
#include "platform/ini/ini.h"
#include "testing/child_process.h"
#include "testing/company_database.h"
#include "testing/environment.h"
#include "testing/local_database.h"
#include "testing/server.h"
#include "testing/temp_dir.h"

namespace velmor::testkit {
namespace {

namespace fs = std::filesystem;

// Permission bits of a file without its type bits: a regular file's 0100600 masked with 07777
// gives 0600.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(TempDirTest, UniqueFolderWithModeRemovedWithItsContents) {
    // Outlives the inner block, so the path can still be checked after the folders' owners are
    // destroyed.
    fs::path kept;
    {
        TempDir a("unit");
        TempDir b({.tag = "unit", .server_writable = true});
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(a.path().parent_path(), fs::temp_directory_path());
        EXPECT_TRUE(a.path().filename().string().starts_with("velmor-unit-"));
        EXPECT_EQ(mode_of(a.path()), 0755u);
        EXPECT_EQ(mode_of(b.path()), 0777u);
        // write_file creates the file but not its parent folders, so these must exist first.
        fs::create_directories(a / "x" / "y");
        write_file(a / "x" / "y" / "z.txt", "z");
        EXPECT_EQ(read_file(a / "x/y/z.txt"), "z");

        // From here a holds an empty path and moved owns the folder. At the closing brace moved
        // removes it and a's destructor does nothing.
        TempDir moved(std::move(a));
        kept = moved.path();
    }
    EXPECT_FALSE(fs::exists(kept));
}

// Checks the file twice: as raw bytes, for the encoding and line ends, and through the ini reader,
// for the values the programs would see. A second write into the same folder then shows that the
// file is replaced, not merged.
TEST(ConexionIniTest, WritesTheKeysInWindows1252WithMode0600) {
    TempDir dir;
    const fs::path file = write_conexion_ini(dir.path(), {.lr = "R",
                                                          .servidor = "127.0.0.1/3051",
                                                          .datos = "/datos/año/",
                                                          .empresa = "EMPRESA.FDB",
                                                          .password = "contraseña",
                                                          .registros = "250",
                                                          .more = {{"ClaveAgente", "A01"}}});
    EXPECT_EQ(file, dir / "Conexion.ini");
    EXPECT_EQ(mode_of(file), 0600u);
    const std::string bytes = read_file(file);
    // The ñ is one byte, F1, in Windows-1252 but two in UTF-8, so a file left in UTF-8 fails here.
    // The hex escape ends by itself at the "o", which is not a hex digit.
    EXPECT_NE(bytes.find("DATOS=/datos/a\xF1o/\r\n"), std::string::npos) << bytes;
    // base64 of the Windows-1252 bytes of "contraseña".
    EXPECT_NE(bytes.find("PAFJKZ=U90soHFup4BoPX==\r\n"), std::string::npos) << bytes;
    const ini::IniFile ini = ini::IniFile::load(file);
    EXPECT_EQ(ini.read("CONEXION", "LR"), "R");
    EXPECT_EQ(ini.read("CONEXION", "SERVIDOR"), "127.0.0.1/3051");
    EXPECT_EQ(ini.read("CONEXION", "EMPRESA"), "EMPRESA.FDB");
    EXPECT_EQ(ini.read("CONEXION", "USUARIO"), "SYSDBA");
    EXPECT_EQ(ini.read("CONEXION", "REGISTROS_A_SINCRONIZAR"), "250");
    EXPECT_EQ(ini.read("CONEXION", "ClaveAgente"), "A01");

    // passwd is stored as given, while password above is encoded first.
    write_conexion_ini(dir.path(), {.passwd = "stored+form"});
    EXPECT_EQ(ini::read_value(file, "CONEXION", "PASSWD"), "stored+form");
    // The first write set this key to 250. Its absence now proves that nothing of the old file
    // remains.
    EXPECT_FALSE(ini::IniFile::load(file).get("CONEXION", "REGISTROS_A_SINCRONIZAR"));
}

// Covers a company database filled with demo rows and removed with its folder, then a local
// database with and without its schema.
TEST(DatabasesTest, FreshCompanyAndLocalDatabases) {
    fs::path folder;
    {
        TempDatabase company = temp_company_database({.demo = erp::DemoSize{}.set_customers(3)});
        // Copied because company and its folder are gone when the block ends. The statement and
        // the transaction are declared after company, so they are destroyed before it.
        folder = company.dir().path();
        EXPECT_EQ(company.file(), folder / "EMPRESA.FDB");
        EXPECT_EQ(company.conexion_ini().datos, folder.string() + "/");
        db::Transaction t(company.attachment());
        db::Statement q(t, "SELECT COUNT(*) FROM CLIENTES");
        q.open();
        // Stops the test when there is no row, since the next line reads a column of it.
        ASSERT_TRUE(q.fetch());
        EXPECT_EQ(q.get_int32(0), 3);
    }
    EXPECT_FALSE(fs::exists(folder));

    TempDatabase local = temp_local_database();
    EXPECT_EQ(client::schema_version(local.attachment()), client::kSchemaVersion);
    // Without the upgrade there is no schema to read a version from, so asking for it must throw.
    TempDatabase bare = temp_local_database({.upgrade = false});
    EXPECT_THROW(client::schema_version(bare.attachment()), db::Error);
}

// source_dir() must find the sources with neither the environment variable nor the current folder
// to help it. Both are process-wide, so the test puts them back for the tests that follow.
TEST(EnvironmentTest, SourceDirWhateverTheCurrentFolder) {
    const char* set = std::getenv("VELMOR_SOURCE_DIR");
    // A copy of the text, because the pointer from getenv may not be used after unsetenv.
    const std::optional<std::string> kept =
        set != nullptr ? std::optional<std::string>(set) : std::nullopt;
    const fs::path here = fs::current_path();
    ::unsetenv("VELMOR_SOURCE_DIR");
    {
        TempDir elsewhere("cwd");
        fs::current_path(elsewhere.path());
        EXPECT_TRUE(fs::exists(source_dir() / "testing" / "environment.h")) << source_dir();
        // Leaves the temporary folder before its owner removes it at the end of the block;
        // otherwise the process would stand in a deleted folder.
        fs::current_path(here);
    }
    if (kept)
        ::setenv("VELMOR_SOURCE_DIR", kept->c_str(), 1);
}

// Runs small shell scripts through the life of a child: normal end, end by signal, end by
// destructor, and a program that cannot be started.
TEST(ChildProcessTest, FirstLineAndEndOfTheChild) {
    const struct {
        const char* script;
        const char* line;
        int exit_code;
    } cases[] = {
        {"printf 'uno\\n'; exit 4", "uno", 4},
        {"printf 'sin fin'", "sin fin", 0},
        {"exit 0", "", 0},
    };
    // The cases cover a line with its newline, a last line without one, and no output at all,
    // which gives an empty line rather than an error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess child("/bin/sh", {"-c", c.script});
        EXPECT_EQ(child.first_line(), c.line);
        const int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code) << status;
        // After wait() the child is reaped and its number may be reused by the system, so the
        // object must no longer hold it.
        EXPECT_EQ(child.pid(), -1);
    }

    // Still running after its first line: killed and waited for, by kill() or the destructor.
    ChildProcess running("/bin/sh", {"-c", "echo listo; exec sleep 60"});
    EXPECT_EQ(running.first_line(), "listo");
    // The script uses exec, so sleep takes over the shell's process and the signal ends it
    // directly. A shell that merely waited for sleep would die and leave sleep running.
    const int status = running.kill(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // The child is already reaped, so a second kill() must return the stored status.
    EXPECT_EQ(running.kill(), status);
    pid_t left = -1;
    {
        ChildProcess forgotten("/bin/sh", {"-c", "echo listo; exec sleep 60"});
        left = forgotten.pid();
        // waitpid reads -1 as "any child" and 0 as "any child of this group", so the check below
        // means something just for a positive number.
        ASSERT_GT(left, 0);
    }
    // -1 means there is no such child any more. A child still running would give 0, and one ended
    // but not yet waited for would give its own number.
    EXPECT_EQ(::waitpid(left, nullptr, WNOHANG), -1);

    // A program that cannot be executed is reported by the constructor, not later as an odd exit
    // code.
    EXPECT_THROW(ChildProcess("/nonexistent-folder/program"), std::system_error);
}

// The in-process server and the child process both answer a handshake of the demo agent.
TEST(ServerTestSupport, InProcessAndChildProcessAnswer) {
    // Supplies the settings for both servers, so the child's body can be compared whole with the
    // one made in-process.
    ServerHarness harness({.demo = erp::DemoSize{}.set_customers(2).set_articles(2)});
    const Reply in_process = harness.call("GetClaveAgente", {std::string(erp::kDemoSerial)});
    EXPECT_EQ(in_process.status, 200);
    EXPECT_NE(in_process.body.find("<ClaveAgente>A1</ClaveAgente>"), std::string::npos)
        << in_process.body;

    ServerProcess child(harness.default_ini());
    EXPECT_EQ(child.call("GetClaveAgente", {std::string(erp::kDemoSerial)}).body, in_process.body);
    RestClient keep_alive(child.port());
    EXPECT_EQ(keep_alive.call("GetClaveAgente", {std::string(erp::kDemoSerial)}), in_process.bytes);
    // After one kill the count is 1 and a call gives status 0, which is no HTTP status and so
    // marks a missing reply. start() on the same object then brings the server back.
    child.kill();
    EXPECT_EQ(child.kills(), 1);
    EXPECT_EQ(child.call("GetClaveAgente", {"X"}).status, 0);
    child.start();
    EXPECT_EQ(child.call("GetClaveAgente", {std::string(erp::kDemoSerial)}).status, 200);
}

}  // namespace
}  // namespace velmor::testkit
