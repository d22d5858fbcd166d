#pragma once
// A fresh local database of the agents' client.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"
#include "testing/temp_database.h"

namespace velmor::testkit {

struct LocalDatabaseOptions {
    std::string_view tag = "local";       // of the folder
    std::string file_name = "LOCAL.FDB";  // in the folder
    bool upgrade = true;                  // run every upgrade step; false: the starting schema
};

// The database in a new folder, attached, brought to client::kSchemaVersion unless told
// otherwise. An upgrade failure throws std::runtime_error.
TempDatabase temp_local_database(const LocalDatabaseOptions& options = {});

// A fresh local database at client::kSchemaVersion holding what these statements insert, run in
// one transaction.
TempDatabase filled_local_database(const std::vector<std::string>& rows);

// What a column of a table holds, from the system tables: the characters of a text column, the
// characters of a number typed for a numeric one (digits, point and sign); -1 when the column
// does not exist.
int column_length(db::Transaction& t, std::string_view table, std::string_view column);

// Creates a local database at file, upgraded to the last step; an upgrade failure throws.
db::Attachment create_upgraded_local_database(const std::filesystem::path& file);

}  // namespace velmor::testkit
