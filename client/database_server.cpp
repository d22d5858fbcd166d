#include "client/database_server.h"

#include <string_view>

namespace velmor::client {
namespace {

constexpr std::string_view kServerDate = "SELECT CURRENT_DATE FROM RDB$DATABASE";
constexpr std::string_view kServerTimestamp = "SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE";
constexpr std::string_view kNewDoctoId = "EXECUTE PROCEDURE KXRUTA_GEN_DOCTO_ID";

}  // namespace

text::Date server_date(db::Transaction& transaction) {
    db::Statement query(transaction, kServerDate);
    query.open();
    query.fetch();
    const text::Date today = query.get_date(0).value_or(text::Date{});
    query.close();
    return today;
}

text::DateTime server_timestamp(db::Transaction& transaction) {
    db::Statement query(transaction, kServerTimestamp);
    query.open();
    query.fetch();
    const text::DateTime now = query.get_datetime(0).value_or(text::DateTime{});
    query.close();
    return now;
}

std::int64_t new_docto_id(db::Transaction& transaction) {
    db::Statement procedure(transaction, kNewDoctoId);
    procedure.execute();
    return procedure.get_int64(0).value_or(0);
}

}  // namespace velmor::client
