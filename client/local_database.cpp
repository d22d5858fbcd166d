/*
 * Brings the local database's schema up to date by running numbered scripts, with the highest
 * VERSION in KXRUTA_VERSION as the record of progress. ActualizaMetadatos first checks that this
 * table can be read, then offers the steps in order, and each one decides from a fresh read
 * whether it is its turn. A step that fails records no version, so the steps after it find
 * themselves not due and are passed over without a failure of their own. Steps must therefore come
 * in ascending order.
 */
#include "client/local_database.h"

#include <array>
#include <stdexcept>

#include "client/sql_scripts.h"

namespace velmor::client {
namespace {

constexpr std::string_view kVersionTableMessage =
    "Error al crear tabla de Versiones. Verifique que no haya usuarios conectados y vuelva a "
    "intentarlo.";
constexpr std::string_view kReadVersion = "SELECT MAX(VERSION) VER FROM KXRUTA_VERSION";
constexpr std::string_view kInsertVersion =
    "INSERT INTO KXRUTA_VERSION(VERSION_ID, VERSION) VALUES(-1, ?)";

std::string_view script(std::string_view name) {
    for (const SqlScript& s : sql_scripts()) {
        if (s.name == name)
            return s.text;
    }
    throw std::logic_error("missing embedded script " + std::string(name));
}

std::string step_message(int step) {
    return "Error al actualizar al Paso " + std::to_string(step) +
           ". Verifique que no haya usuarios conectados y vuelva a intentarlo.";
}

std::optional<int> read_version(db::Transaction& transaction) {
    db::Statement query(transaction, kReadVersion);
    query.open();
    std::optional<int> version;
    // MAX over an empty table still gives a row, with NULL in it, so an empty table reads as no
    // version.
    if (query.fetch())
        version = query.get_int32(0);
    query.close();
    return version;
}

bool is_due(int step, std::optional<int> version) {
    if (step == 1)
        return !version || *version == 0;
    // Exactly one behind: at version 3 only step 4 is due, so a rerun passes over steps already
    // applied.
    return version && *version == step - 1;
}

// Runs a script's statements in the transaction; a COMMIT commits and goes on in a new one.
void run_statements(db::Attachment& database, db::Transaction& transaction, std::string_view text) {
    for (const db::ScriptStatement& statement : db::split_script(text)) {
        if (statement.is_commit) {
            transaction.commit();
            // Assigned through the reference, so the caller's own transaction is the live one when
            // this returns. What ran before a COMMIT stays even if a later statement fails.
            transaction = db::Transaction(database);
        } else {
            transaction.execute(statement.sql);
        }
    }
}

void create_version_table(db::Attachment& database) {
    db::Transaction transaction(database);
    run_statements(database, transaction, script("version.sql"));
    transaction.commit();
}

// Applies one step when the recorded version calls for it.
void apply_if_due(db::Attachment& database, const UpgradeStep& step) {
    db::Transaction transaction(database);
    if (!is_due(step.number, read_version(transaction)))
        return;
    run_statements(database, transaction, step.script);
    // Built after the script has run, since a COMMIT in it may have replaced the transaction. The
    // version row shares its commit with the script's last statements.
    db::Statement insert(transaction, kInsertVersion);
    insert.set(0, static_cast<std::int32_t>(step.number));
    insert.execute();
    transaction.commit();
}

std::string step_file(int number) {
    std::string name = std::to_string(number);
    if (name.size() < 2)
        name.insert(0, "0");
    return "paso_" + name + ".sql";
}

}  // namespace

std::span<const UpgradeStep> upgrade_steps() {
    // Built once, on the first call, so the returned span stays valid for the rest of the program.
    static const std::array<UpgradeStep, kSchemaVersion> steps = [] {
        std::array<UpgradeStep, kSchemaVersion> all{};
        for (int n = 1; n <= kSchemaVersion; ++n) {
            all[static_cast<std::size_t>(n - 1)] = UpgradeStep{n, script(step_file(n))};
        }
        return all;
    }();
    return steps;
}

UpgradeResult ActualizaMetadatos(db::Attachment& database, std::span<const UpgradeStep> steps) {
    UpgradeResult result;
    bool has_table = true;
    try {
        db::Transaction transaction(database);
        // Only a probe: the value is dropped, and an exception is the sign that the table must be
        // made.
        read_version(transaction);
    } catch (const std::exception&) {
        has_table = false;
    }
    if (!has_table) {
        try {
            create_version_table(database);
        } catch (const std::exception& e) {
            result.failures.push_back({0, std::string(kVersionTableMessage), e.what()});
        }
    }
    for (const UpgradeStep& step : steps) {
        try {
            apply_if_due(database, step);
        } catch (const std::exception& e) {
            result.failures.push_back({step.number, step_message(step.number), e.what()});
        }
    }
    result.ok = result.failures.empty();
    return result;
}

std::optional<int> schema_version(db::Attachment& database) {
    db::Transaction transaction(database, db::TransactionOptions().set_read_only());
    return read_version(transaction);
}

db::Attachment create_local_database(const std::filesystem::path& file,
                                     const db::AttachOptions& options) {
    db::Attachment database = db::Attachment::create(file.string(), options);
    // Only the initial schema is run here, not the upgrade steps.
    db::run_script(database, script("esquema_inicial.sql"));
    return database;
}

}  // namespace velmor::client
