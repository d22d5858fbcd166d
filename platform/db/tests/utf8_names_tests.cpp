// Embedded databases in folders whose names are not ASCII. The engine turns the UTF-8 file name
// into the C library's character set for the file system, so this process, as the desktop
// programs do, makes that character set UTF-8 before the Firebird client's first use.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/db/db.h"
#include "testing/temp_dir.h"

namespace velmor::db::testing {
namespace {

TEST(Utf8Names, DatabaseInANonAsciiFolderIsCreatedAttachedAndDropped) {
    testkit::TempDir dir("db");
    for (const char* name : {"Año Señal", "€uro·Über", "plain"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path folder = dir / name;
        std::filesystem::create_directory(folder);
        const std::filesystem::path file = folder / "datos.fdb";
        const std::string path = file.string();
        Attachment db = Attachment::create(path);
        db.execute_immediate("CREATE TABLE T (ID INTEGER)");
        db.detach();
        ASSERT_TRUE(std::filesystem::exists(file)) << "made under another name";
        db = Attachment::attach(path);
        EXPECT_EQ(db.name(), path);
        {
            Transaction t(db);
            Statement s(t, "SELECT COUNT(*) FROM T");
            s.execute();
            EXPECT_EQ(s.get_int64(0u), 0);
        }
        db.drop();
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

}  // namespace
}  // namespace velmor::db::testing

int main(int argc, char** argv) {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
        std::fprintf(stderr, "no C.UTF-8 locale\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
