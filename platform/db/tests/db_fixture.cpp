/*
 * Creates a database file before each test and afterwards detaches whatever is still attached.
 */
#include "platform/db/tests/db_fixture.h"

namespace velmor::db::testing {

void DbTest::SetUp() {
    path = dir.file("test.fdb");
    db = Attachment::create(path);
}

void DbTest::TearDown() {
    if (db.is_attached())
        db.detach();
}

}  // namespace velmor::db::testing
