#pragma once
// The client's local database: the starting schema (version 0), the numbered upgrade steps
// recorded in KXRUTA_VERSION, and the upgrade run of every start.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"

namespace velmor::client {

inline constexpr int kSchemaVersion = 40;

struct UpgradeStep {
    int number = 0;
    std::string_view script;  // statements; a COMMIT line commits what precedes it
};

// Steps 1 to kSchemaVersion, from the embedded scripts.
std::span<const UpgradeStep> upgrade_steps();

// One failure of an upgrade run: the message shown to the user and the database's own text.
struct UpgradeFailure {
    int step = 0;  // 0: the version table could not be created
    std::string message;
    std::string error;
};

struct UpgradeResult {
    bool ok = true;
    std::vector<UpgradeFailure> failures;
};

// Brings the schema up to date: creates KXRUTA_VERSION when it cannot be read, then applies,
// in order, every step the table does not record yet. Each step runs in its own transaction
// together with its version row; a failed step is rolled back and retried at the next run.
// Statements before a COMMIT inside a step are written so that running them again is harmless.
// Never throws for database errors; they come back as failures.
UpgradeResult ActualizaMetadatos(db::Attachment& database,
                                 std::span<const UpgradeStep> steps = upgrade_steps());

// MAX(VERSION) of KXRUTA_VERSION; nullopt when the table is empty. Throws db::Error when the
// table does not exist.
std::optional<int> schema_version(db::Attachment& database);

// Creates a database file holding the starting schema (version 0).
db::Attachment create_local_database(const std::filesystem::path& file,
                                     const db::AttachOptions& options = {});

}  // namespace velmor::client
