/*
 * Sorts numbered SQL scripts into a starting script and versioned rows, works out in which order
 * the created objects can be dropped, and stores the result in a new Firebird database.
 * metadata_content does the sorting in memory and rejects bad input; build_metadata_database
 * writes the version and object rows but not the starting script, which the caller stores
 * elsewhere.
 */
#include "tools/conexion/metadata_build.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/db/db.h"
#include "platform/text/ascii.h"

namespace velmor::conexion {
namespace {

// Reads the digits before the first underscore: "012_name.sql" gives 12. Leading zeros are
// harmless, as from_chars reads base 10.
int number_of(std::string_view name) {
    int number = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (ec != std::errc() || end == name.data() || *end != '_')
        throw std::invalid_argument("script without its number: " + std::string(name));
    return number;
}

// The object a statement creates: "CREATE [OR ALTER] TABLE|PROCEDURE|TRIGGER name".
std::optional<ObjectRow> created_object(const std::string& sql) {
    std::vector<std::string> words;
    std::size_t i = 0;
    // Five words suffice for the longest form, CREATE OR ALTER TRIGGER name; the body is not
    // scanned.
    while (i < sql.size() && words.size() < 5) {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
            ++i;
        std::size_t start = i;
        // A parenthesis also ends a word, so "CREATE TABLE T(ID INTEGER)" yields the name T and
        // not "T(ID".
        while (i < sql.size() && !std::isspace(static_cast<unsigned char>(sql[i])) && sql[i] != '(')
            ++i;
        // No word was read, so this is a parenthesis or the end of the text. Stepping over it
        // keeps the loop moving.
        if (i == start)
            ++i;
        else
            words.push_back(text::ascii_upper(sql.substr(start, i - start)));
    }
    std::size_t at = 1;
    if (words.size() < 3 || (words[0] != "CREATE" && words[0] != "RECREATE"))
        return std::nullopt;
    // With OR ALTER the kind moves from word 1 to word 3 and the name to word 4, hence the demand
    // for five words before indexing.
    if (words[1] == "OR" && words.size() >= 5 && words[2] == "ALTER")
        at = 3;
    const std::string& kind = words[at];
    const char type = kind == "TABLE"       ? 'T'
                      : kind == "PROCEDURE" ? 'P'
                      : kind == "TRIGGER"   ? 'G'
                                            : 0;
    // Other kinds, such as an index or a view, are left out of the objects table.
    if (!type)
        return std::nullopt;
    // The order stays 0 until metadata_content numbers the whole list.
    return ObjectRow{type, words[at + 1], 0};
}

}  // namespace

MetadataContent metadata_content(std::span<const erp::Script> scripts,
                                 const std::string& version_table) {
    MetadataContent content;
    std::vector<ObjectRow> tables, procedures, triggers;
    for (const erp::Script& script : scripts) {
        const int number = number_of(script.name);
        const std::vector<db::ScriptStatement> statements = db::split_script(script.text);
        if (number < 100) {
            content.start_script += std::string(script.text);
            // Keeps the next script from starting on the last line of this one.
            if (!content.start_script.ends_with('\n'))
                content.start_script += '\n';
        } else {
            // A COMMIT inside would end the version's transaction halfway, leaving part of the
            // version applied for good.
            if (std::ranges::any_of(statements, &db::ScriptStatement::is_commit))
                throw std::invalid_argument("a versioned script holds COMMIT: " +
                                            std::string(script.name));
            // Versions stay strictly ascending, so comparing with the last one finds every
            // duplicate. It also means the scripts must come in ascending order: 101 after 102 is
            // rejected as well.
            if (!content.versions.empty() && content.versions.back().version >= number)
                throw std::invalid_argument("two scripts of version " + std::to_string(number));
            content.versions.push_back({std::string(script.text), number});
        }
        // Runs for starting and versioned scripts alike, because the objects of both have to be
        // dropped.
        for (const db::ScriptStatement& st : statements) {
            if (auto object = created_object(st.sql)) {
                auto& list = object->type == 'T'   ? tables
                             : object->type == 'P' ? procedures
                                                   : triggers;
                list.push_back(*object);
            }
        }
    }
    // Triggers, then procedures, then tables, each the latest first; the version table last.
    tables.insert(tables.begin(), ObjectRow{'T', version_table, 0});
    int order = 0;
    for (auto* list : {&triggers, &procedures, &tables}) {
        // Later objects may depend on earlier ones, so they go first. With tables A and B,
        // procedure P, trigger G and version table V, the orders are G 1, P 2, B 3, A 4, V 5.
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            it->order = ++order;
            content.objects.push_back(*it);
        }
    }
    return content;
}

void build_metadata_database(const std::filesystem::path& path, const Descriptor& descriptor,
                             const MetadataContent& content) {
    // Table names cannot be bound as parameters and are joined into the SQL text below, so they
    // must be plain identifiers.
    for (const std::string* name : {&descriptor.scripts_table, &descriptor.objects_table}) {
        if (!db::is_plain_identifier(*name))
            throw std::invalid_argument("not a table name: " + *name);
    }
    // An absent file is no error here; an existing one has to go before a database is created at
    // the same path.
    std::filesystem::remove(path);
    db::Attachment database =
        db::Attachment::create(path.string(), db::AttachOptions().set_user("SYSDBA"));
    // The tables must exist before the inserts below are prepared. The primary key makes the
    // database itself refuse a repeated version.
    database.execute_immediate("CREATE TABLE " + descriptor.scripts_table +
                               " (METADATOS BLOB SUB_TYPE TEXT NOT NULL, "
                               "VERSION INTEGER NOT NULL, CONSTRAINT PK_" +
                               descriptor.scripts_table + " PRIMARY KEY (VERSION))");
    database.execute_immediate("CREATE TABLE " + descriptor.objects_table +
                               " (TIPO CHAR(1) NOT NULL, NOMBRE VARCHAR(31) NOT NULL, "
                               "ORDEN INTEGER NOT NULL)");
    db::Transaction t(database);
    // Prepared once and executed per row with new values; parameters are numbered from 0.
    db::Statement version(
        t, "INSERT INTO " + descriptor.scripts_table + " (METADATOS, VERSION) VALUES (?, ?)");
    for (const VersionRow& row : content.versions) {
        version.set(0u, row.script).set(1u, static_cast<std::int32_t>(row.version));
        version.execute();
    }
    db::Statement object(
        t, "INSERT INTO " + descriptor.objects_table + " (TIPO, NOMBRE, ORDEN) VALUES (?, ?, ?)");
    for (const ObjectRow& row : content.objects) {
        object.set(0u, std::string(1, row.type))
            .set(1u, row.name)
            .set(2u, static_cast<std::int32_t>(row.order));
        object.execute();
    }
    // Version and object rows share one transaction and become visible together.
    t.commit();
    database.detach();
}

}  // namespace velmor::conexion
