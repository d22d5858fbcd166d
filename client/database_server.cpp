/*
 * Runs fixed statements in the caller's transaction without committing it: the two clock reads
 * share one_row, while the id comes from an executed procedure.
 */
#include "client/database_server.h"

#include <string_view>

namespace velmor::client {
namespace {

constexpr std::string_view kServerDate = "SELECT CURRENT_DATE FROM RDB$DATABASE";
constexpr std::string_view kServerTimestamp = "SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE";
constexpr std::string_view kNewDoctoId = "EXECUTE PROCEDURE KXRUTA_GEN_DOCTO_ID";

// What read takes from the one row of the query.
template <class Read>
auto one_row(db::Transaction& transaction, std::string_view sql, Read read) {
    db::Statement query(transaction, sql);
    query.open();
    query.fetch();
    // The value is taken out before close, while the row is still current.
    auto value = read(query);
    query.close();
    return value;
}

}  // namespace

text::Date server_date(db::Transaction& transaction) {
    // A NULL column gives a default-built Date rather than an error.
    return one_row(transaction, kServerDate,
                   [](db::Statement& row) { return row.get_date(0).value_or(text::Date{}); });
}

text::DateTime server_timestamp(db::Transaction& transaction) {
    return one_row(transaction, kServerTimestamp, [](db::Statement& row) {
        return row.get_datetime(0).value_or(text::DateTime{});
    });
}

std::int64_t new_docto_id(db::Transaction& transaction) {
    db::Statement procedure(transaction, kNewDoctoId);
    // The procedure's output is read straight from the executed statement, with no open or fetch.
    procedure.execute();
    return procedure.get_int64(0).value_or(0);
}

}  // namespace velmor::client
