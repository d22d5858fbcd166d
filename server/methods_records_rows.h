#pragma once
// Column readers of the per-record documents: a NULL text reads as empty, a NULL number as 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/text/decimal.h"
#include "platform/text/numbers.h"

namespace velmor::server::records {

// Scale of the discount factors while they are combined.
inline constexpr int kRatioScale = 12;

namespace rows {

inline std::string text(const db::Statement& q, std::string_view column) {
    return q.get_text(column).value_or("");
}
inline std::int32_t integer(const db::Statement& q, std::string_view column) {
    return q.get_int32(column).value_or(0);
}
inline text::Decimal decimal(const db::Statement& q, std::string_view column) {
    return q.get_decimal(column).value_or(text::Decimal());
}
inline double number(const db::Statement& q, std::string_view column) {
    return decimal(q, column).to_double();
}
// A number column as text: its general form, empty when NULL.
inline std::string number_text(const db::Statement& q, std::string_view column) {
    const auto value = q.get_decimal(column);
    return value ? text::format_general(value->to_double()) : std::string();
}

}  // namespace rows
}  // namespace velmor::server::records
