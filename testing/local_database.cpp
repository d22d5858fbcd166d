/*
 * Creates the client's local database in a temporary folder, upgrades it on request and can fill
 * it with rows. The upgrade reports failures in its result, which is turned into an exception here
 * so that no test goes on with a half-upgraded schema. column_length reads the resulting column
 * sizes back from the system tables.
 */
#include "testing/local_database.h"

#include <stdexcept>
#include <utility>

#include "client/local_database.h"

namespace velmor::testkit {

db::Attachment create_upgraded_local_database(const std::filesystem::path& file) {
    db::Attachment attachment = client::create_local_database(file);
    const client::UpgradeResult result = client::ActualizaMetadatos(attachment);
    if (!result.ok) {
        // Only the first failure is reported; front() needs a list that is not empty whenever ok
        // is false.
        const client::UpgradeFailure& f = result.failures.front();
        throw std::runtime_error("upgrade step " + std::to_string(f.step) + ": " + f.message +
                                 ": " + f.error);
    }
    return attachment;
}

TempDatabase temp_local_database(const LocalDatabaseOptions& options) {
    TempDir dir(options.tag);
    std::filesystem::path file = dir / options.file_name;
    db::Attachment attachment = options.upgrade ? create_upgraded_local_database(file)
                                                : client::create_local_database(file);
    return TempDatabase(std::move(dir), std::move(file), std::move(attachment));
}

int column_length(db::Transaction& t, std::string_view table, std::string_view column) {
    db::Statement s(
        t,
        "SELECT F.RDB$FIELD_TYPE, COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), "
        "F.RDB$FIELD_PRECISION FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
        "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = :T AND "
        "R.RDB$FIELD_NAME = :C");
    // Firebird stores unquoted identifiers in upper case, so table and column must be passed that
    // way to match.
    s.set("T", std::string(table)).set("C", std::string(column));
    s.open();
    if (!s.fetch()) {
        return -1;
    }
    const std::int64_t type = s.get_int64(0).value_or(0);
    const bool text = type == 14 || type == 37;  // CHAR, VARCHAR
    // For text the length is in characters, not bytes. For a number, two is added for point and
    // sign: NUMERIC(9,2) gives 9 + 2 = 11.
    return static_cast<int>(text ? s.get_int64(1).value_or(0) : s.get_int64(2).value_or(0) + 2);
}

TempDatabase filled_local_database(const std::vector<std::string>& rows) {
    TempDatabase local = temp_local_database();
    // Declared after local, so if a statement throws, the transaction is destroyed before the
    // attachment it runs on.
    db::Transaction t(local.attachment());
    for (const std::string& sql : rows) {
        t.execute(sql);
    }
    t.commit();
    return local;
}

}  // namespace velmor::testkit
