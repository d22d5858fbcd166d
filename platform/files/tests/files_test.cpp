/*
 * Checks which folder is taken as the program's own (command-line option, environment variable,
 * explicit setting or the executable's folder) and that a whole-file write either replaces its
 * target or fails without leaving extra entries behind. The chosen folder is state that the tests
 * of one process share, so the test of the default depends on running before those that set one.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "testing/temp_dir.h"

namespace velmor::files {
namespace {

namespace fs = std::filesystem;

// A changeable argc and argv built from strings. ptrs points into the strings of args, so args
// must stay as it is once the pointers are taken.
struct Argv {
    explicit Argv(std::vector<std::string> a) : args(std::move(a)) {
        for (auto& s : args) {
            ptrs.push_back(s.data());
        }
        // argv ends with a null pointer that argc does not count, as in main.
        ptrs.push_back(nullptr);
        argc = static_cast<int>(args.size());
    }
    std::vector<std::string> rest() const { return {ptrs.begin(), ptrs.begin() + argc}; }
    std::vector<std::string> args;
    std::vector<char*> ptrs;
    int argc;
};

TEST(ProgramDir, DefaultIsTheExecutablesFolder) {
    EXPECT_EQ(program_dir(), fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(beside_program("Conexion.ini"),
              fs::read_symlink("/proc/self/exe").parent_path() / "Conexion.ini");
}

TEST(ProgramDir, DirOptionIsTakenAndRemoved) {
    ::setenv("VELMOR_TEST_DIR", "/desde/entorno", 1);
    // The environment variable is set as well, to show that the option wins.
    Argv a({"prog", "-x", "--dir", "/datos/ruta", "final"});
    init_program_dir(a.argc, a.ptrs.data(), "VELMOR_TEST_DIR");
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"prog", "-x", "final"}));
    // Two of five entries are gone, so argc is 3 and ptrs[3] has to be the closing null.
    EXPECT_EQ(a.ptrs[static_cast<std::size_t>(a.argc)], nullptr);
    EXPECT_EQ(program_dir(), fs::path("/datos/ruta"));
    EXPECT_EQ(beside_program("puerto.txt"), fs::path("/datos/ruta/puerto.txt"));

    Argv missing({"prog", "--dir"});
    EXPECT_THROW(init_program_dir(missing.argc, missing.ptrs.data(), nullptr),
                 std::invalid_argument);
}

TEST(ProgramDir, EnvironmentVariableWhenNoOption) {
    ::setenv("VELMOR_TEST_DIR", "/desde/entorno", 1);
    Argv a({"prog", "otro"});
    init_program_dir(a.argc, a.ptrs.data(), "VELMOR_TEST_DIR");
    EXPECT_EQ(a.argc, 2);
    EXPECT_EQ(program_dir(), fs::path("/desde/entorno"));
    // An explicit folder replaces the one taken from the environment.
    set_program_dir("/prueba");
    EXPECT_EQ(program_dir(), fs::path("/prueba"));
}

TEST(WriteFileAtomic, WritesWithModeAndFailsCleanly) {
    const testkit::TempDir tmp("files");
    const fs::path& dir = tmp.path();
    const fs::path p = dir / "secreto.ini";
    write_file_atomic(p, "uno", fs::perms::owner_read | fs::perms::owner_write);
    // The length 8 keeps the zero byte and the text after it; a bare literal would end at "dos".
    write_file_atomic(p, std::string("dos\0tres", 8),
                      fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(p), std::string("dos\0tres", 8));
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(read_file(dir / "falta"));
    // A folder in the way: the rename fails, the error says so, no temporary file stays.
    fs::create_directory(dir / "carpeta");
    fs::create_directory(dir / "carpeta" / "dentro");
    EXPECT_THROW(write_file_atomic(dir / "carpeta", "x", fs::perms::owner_all), std::system_error);
    EXPECT_THROW(write_file_atomic(dir / "no" / "existe", "x", fs::perms::owner_all),
                 std::system_error);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
        ++entries;
    }
    // secreto.ini and carpeta; a leftover temporary file would raise the count.
    EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace velmor::files
