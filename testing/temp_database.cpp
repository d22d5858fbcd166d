/*
 * Keeps a test database, its folder and its attachment together for one lifetime, and offers small
 * helpers that run SQL in transactions of their own.
 */
#include "testing/temp_database.h"

#include <utility>

namespace velmor::testkit {

void execute_all(db::Attachment& attachment, std::initializer_list<std::string_view> sql) {
    db::Transaction transaction(attachment);
    for (const std::string_view s : sql) {
        transaction.execute(s);
    }
    // Reached only when every statement succeeded; an exception leaves before the commit.
    transaction.commit();
}

// No rows give an empty vector, and a NULL cannot be told from a stored 0.
std::vector<std::int32_t> int_column(db::Attachment& attachment, std::string_view sql) {
    db::Transaction transaction(attachment);
    db::Statement q(transaction, sql);
    q.open();
    std::vector<std::int32_t> values;
    while (q.fetch()) {
        values.push_back(q.get_int32(0).value_or(0));
    }
    return values;
}

// Each initializer uses the member before it, so the declaration order must stay folder, file,
// attachment.
TempDatabase::TempDatabase(const TempDatabaseOptions& options)
    : dir_(options.tag),
      file_(dir_ / options.file_name),
      attachment_(db::Attachment::create(file_.string(), options.attach)) {}

TempDatabase::TempDatabase(TempDir dir, std::filesystem::path file, db::Attachment attachment)
    : dir_(std::move(dir)), file_(std::move(file)), attachment_(std::move(attachment)) {}

TempDatabase::~TempDatabase() {
    // An exception leaving a destructor would end the test program, so a failed detach is
    // swallowed.
    try {
        if (attachment_.is_attached()) {
            attachment_.detach();
        }
    } catch (...) {
        // The folder goes anyway.
    }
}

}  // namespace velmor::testkit
