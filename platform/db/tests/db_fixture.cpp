#include "platform/db/tests/db_fixture.h"

#include <cstdlib>
#include <random>

namespace velmor::db::testing {

TempDir::TempDir() {
    std::random_device rd;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("velmor-db-" + std::to_string(rd()));
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void DbTest::SetUp() {
    path = dir.file("test.fdb");
    db = Attachment::create(path);
}

void DbTest::TearDown() {
    if (db.is_attached())
        db.detach();
}

}  // namespace velmor::db::testing
