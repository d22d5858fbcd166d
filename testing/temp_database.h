#pragma once
// A fresh database of the embedded engine in a folder of its own: empty here, a company database
// in company_database.h, a client's local database in local_database.h.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"
#include "testing/conexion_ini.h"
#include "testing/temp_dir.h"

namespace velmor::testkit {

// Runs statements in one transaction of the attachment and commits it.
void execute_all(db::Attachment& attachment, std::initializer_list<std::string_view> sql);

// The first column of a query's rows as integers (NULL as 0), read in a transaction of its own.
std::vector<std::int32_t> int_column(db::Attachment& attachment, std::string_view sql);

struct TempDatabaseOptions {
    std::string_view tag = "db";         // of the folder
    std::string file_name = "test.fdb";  // in the folder
    db::AttachOptions attach{};          // of the creation (user, charset, page size)
};

// A database kept attached; on destruction it is detached and the folder removed. Movable.
class TempDatabase {
  public:
    // Creates an empty database.
    explicit TempDatabase(const TempDatabaseOptions& options = {});
    // Takes over a database made in dir.
    TempDatabase(TempDir dir, std::filesystem::path file, db::Attachment attachment);
    ~TempDatabase();
    TempDatabase(TempDatabase&&) noexcept = default;
    TempDatabase& operator=(TempDatabase&&) = delete;

    // The folder holding the file.
    const TempDir& dir() const { return dir_; }
    // The database file.
    const std::filesystem::path& file() const { return file_; }
    // The test's own attachment.
    db::Attachment& attachment() { return attachment_; }
    // Runs statements in one transaction and commits it.
    void execute(std::initializer_list<std::string_view> sql) { execute_all(attachment_, sql); }
    // Settings of local mode naming this database.
    ConexionIni conexion_ini() const { return conexion_for(file_); }

  private:
    TempDir dir_;  // declared first: removed after the attachment is gone
    std::filesystem::path file_;
    db::Attachment attachment_;
};

}  // namespace velmor::testkit
