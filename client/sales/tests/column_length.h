#pragma once
// What a local column holds, read from the database's own system tables: the characters of a
// text column, the characters of a number typed for a numeric one (digits, point and sign).
#include <string>
#include <string_view>

#include "platform/db/db.h"

namespace velmor::client::sales::testing {

inline int column_length(db::Transaction& t, std::string_view table, std::string_view column) {
    db::Statement s(
        t,
        "SELECT F.RDB$FIELD_TYPE, COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), "
        "F.RDB$FIELD_PRECISION FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
        "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = :T AND "
        "R.RDB$FIELD_NAME = :C");
    s.set("T", std::string(table)).set("C", std::string(column));
    s.open();
    if (!s.fetch())
        return -1;
    const std::int64_t type = s.get_int64(0).value_or(0);
    const bool text = type == 14 || type == 37;  // CHAR, VARCHAR
    return static_cast<int>(text ? s.get_int64(1).value_or(0) : s.get_int64(2).value_or(0) + 2);
}

}  // namespace velmor::client::sales::testing
