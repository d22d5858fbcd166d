#pragma once
// The values a report shows: one cell of a dataset or a variable, and its text in the system's
// number and date forms.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::db {
class Statement;
}

namespace velmor::report {

// Null, text, integer, exact decimal, floating point, date, time, date and time.
using Value = std::variant<std::monostate, std::string, std::int64_t, text::Decimal, double,
                           text::Date, text::Time, text::DateTime>;

// Rows of named columns. Column names compare without regard to ASCII case.
struct DataSet {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;

    // Index of a column; nullopt when absent.
    std::optional<std::size_t> column(std::string_view name) const;
    // Appends a row; missing trailing cells are null.
    DataSet& add_row(std::vector<Value> row);
};

// Every row of an opened statement (cursor left at its end), typed by column.
DataSet read_rows(db::Statement& statement);

// Report variables (PEDIDO_ID, ID ...), by upper-case name.
using Variables = std::map<std::string, Value>;

// Datasets the caller hands a report, by name.
using DataSets = std::map<std::string, DataSet>;

// The text of a value. format: "" (plain: decimals as stored, dates "dd/mm/yyyy", times
// "hh:mm:ss"), a number pattern ("#,##0.00", "0.00", "#,##0", "0.###"...: grouping when it
// holds ",", the decimals after ".", rounded half away from zero, exact for decimals),
// "dd/mm/yyyy", "hh:mm:ss" or "dd/mm/yyyy hh:mm:ss". Null is the empty text. Throws
// std::invalid_argument for an unknown format.
std::string format_value(const Value& value, std::string_view format);

// True for null, an empty text, zero.
bool is_blank(const Value& value);

}  // namespace velmor::report
