/*
 * Turns database rows into datasets and single values into text. read_rows drains a statement, and
 * read_cell chooses the Value alternative from the column's type, so the formatting code looks at
 * the alternative held and not at the database type. format_value deals in turn with null, the
 * empty format and the three date forms, and takes whatever is left for a number pattern. A value
 * that does not suit a known format falls back to its plain text, while an unknown format throws
 * unless the value is null. No state is kept between calls.
 */
#include "platform/report/value.h"

#include <stdexcept>

#include "platform/db/db.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"

namespace velmor::report {

// Scans from the left, so of several columns with the same name the first wins: with columns A, B,
// a, asking for "a" gives 0.
std::optional<std::size_t> DataSet::column(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (text::ascii_iequal(columns[i], name)) {
            return i;
        }
    }
    return std::nullopt;
}

DataSet& DataSet::add_row(std::vector<Value> row) {
    // Also cuts off cells beyond the last column, so the columns have to be set before rows are
    // added: without columns every row ends up empty.
    row.resize(columns.size());
    rows.push_back(std::move(row));
    return *this;
}

namespace {

Value read_cell(const db::Statement& statement, unsigned i, const db::Column& column) {
    // Has to come first: the getters below are dereferenced without a check of their own and rely
    // on the cell not being null.
    if (statement.is_null(i)) {
        return {};
    }
    switch (column.type) {
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt:
            return *statement.get_int64(i);
        case db::ColumnType::Numeric:
            return *statement.get_decimal(i);
        case db::ColumnType::Float:
        case db::ColumnType::Double:
            return *statement.get_double(i);
        case db::ColumnType::Date:
            return *statement.get_date(i);
        case db::ColumnType::Time:
            return *statement.get_time(i);
        case db::ColumnType::Timestamp:
            return *statement.get_datetime(i);
        case db::ColumnType::Boolean:
            // Kept as text, so is_blank() does not count a false value as blank.
            return std::string(*statement.get_bool(i) ? "True" : "False");
        case db::ColumnType::Blob:
            // Binary content has no text form here; the cell acts as null, printing nothing and
            // counting as blank.
            return {};
        case db::ColumnType::Text:
        case db::ColumnType::TextBlob:
            // Text and text blobs leave the switch for the shared get_text() below, as would a
            // type that has no case here.
            break;
    }
    return *statement.get_text(i);
}

// Decimals and grouping of a number pattern; nullopt when format is not one.
struct NumberPattern {
    int decimals = 0;
    int optional_decimals = 0;  // '#' after the point: trailing zeros dropped
    bool grouping = false;
};

// Reads the format once from left to right. Before the point the placeholders are accepted but not
// counted, so "000" gives the same result as "0", and a comma turns grouping on wherever it
// stands. "#,##0.00" gives two decimals with grouping, "0.###" three optional ones.
std::optional<NumberPattern> number_pattern(std::string_view format) {
    if (format.empty()) {
        return std::nullopt;
    }
    NumberPattern p;
    bool after_point = false;
    for (char c : format) {
        if (c == '.') {
            if (after_point) {
                return std::nullopt;
            }
            after_point = true;
        } else if (c == ',') {
            if (after_point) {
                return std::nullopt;
            }
            p.grouping = true;
        } else if (c == '0' || c == '#') {
            if (after_point) {
                if (c == '0') {
                    // A "0" makes the "#" places before it required too, as a later digit cannot
                    // be shown without them: "0.#0" ends with two decimals and none optional.
                    p.decimals += 1 + p.optional_decimals;
                    p.optional_decimals = 0;
                } else {
                    ++p.optional_decimals;
                }
            }
        } else {
            return std::nullopt;
        }
    }
    return p;
}

// Drops at most the given number of trailing zeros, then a point left bare: with 3 optional places
// "12.500" becomes "12.5" and "12.000" becomes "12". A text without a point is returned untouched,
// so the zeros of "100" stay.
std::string trim_optional(std::string s, int optional) {
    const auto point = s.find('.');
    if (point == std::string::npos) {
        return s;
    }
    for (int i = 0; i < optional && s.back() == '0'; ++i) {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s;
}

// The scale is used only for floating point; integers and decimals are passed on exactly. Null,
// dates, times and text that does not parse throw, which format_value() catches to show the plain
// text.
text::Decimal as_decimal(const Value& value, int scale) {
    if (const auto* d = std::get_if<text::Decimal>(&value)) {
        return *d;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return text::Decimal::from_int(*i);
    }
    if (const auto* f = std::get_if<double>(&value)) {
        return text::Decimal::from_double(*f, scale);
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        if (auto parsed = text::Decimal::parse(*s)) {
            return *parsed;
        }
    }
    throw std::invalid_argument("not a number");
}

std::string plain(const Value& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t i) const { return text::format_int(i); }
        std::string operator()(const text::Decimal& d) const { return d.to_string(); }
        std::string operator()(double f) const { return text::format_general(f); }
        std::string operator()(const text::Date& d) const { return text::format_ddmmyyyy(d); }
        std::string operator()(const text::Time& t) const { return text::format_hhmmss(t); }
        std::string operator()(const text::DateTime& dt) const {
            return text::format_ddmmyyyy(dt.date) + " " + text::format_hhmmss(dt.time);
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace

DataSet read_rows(db::Statement& statement) {
    DataSet set;
    const auto& columns = statement.columns();
    for (const auto& c : columns) {
        // The alias becomes the column name, so templates refer to what the query calls the
        // column. The names are taken before the first fetch and are there even when no row comes.
        set.columns.push_back(c.alias);
    }
    while (statement.fetch()) {
        std::vector<Value> row;
        row.reserve(columns.size());
        for (unsigned i = 0; i < columns.size(); ++i) {
            row.push_back(read_cell(statement, i, columns[i]));
        }
        set.rows.push_back(std::move(row));
    }
    return set;
}

std::string format_value(const Value& value, std::string_view format) {
    // Tested before the format is looked at, so null gives the empty text even with a format that
    // would throw for other values.
    if (std::holds_alternative<std::monostate>(value)) {
        return {};
    }
    if (format.empty()) {
        return plain(value);
    }
    if (format == "dd/mm/yyyy" || format == "hh:mm:ss" || format == "dd/mm/yyyy hh:mm:ss") {
        // A date fills only the date half and a time only the time half; a format that asks for
        // the other half prints its default value.
        text::DateTime dt;
        if (const auto* d = std::get_if<text::Date>(&value)) {
            dt.date = *d;
        } else if (const auto* t = std::get_if<text::Time>(&value)) {
            dt.time = *t;
        } else if (const auto* both = std::get_if<text::DateTime>(&value)) {
            dt = *both;
        } else {
            return plain(value);
        }
        if (format == "dd/mm/yyyy") {
            return text::format_ddmmyyyy(dt.date);
        }
        if (format == "hh:mm:ss") {
            return text::format_hhmmss(dt.time);
        }
        return text::format_ddmmyyyy(dt.date) + " " + text::format_hhmmss(dt.time);
    }
    const auto pattern = number_pattern(format);
    if (!pattern) {
        // Thrown outside the try block below, so a bad format reaches the caller, while a value
        // that is no number is absorbed there. "dd/mm" ends here, since "d" is no pattern
        // character.
        throw std::invalid_argument("unknown format \"" + std::string(format) + "\"");
    }
    // Optional places are formatted first and trimmed afterwards. "0.0#" has scale 2 with one
    // optional place: 1.5 becomes "1.50" and then "1.5", while 2 becomes "2.00" and then "2.0".
    const int scale = pattern->decimals + pattern->optional_decimals;
    try {
        return trim_optional(as_decimal(value, scale).format(scale, pattern->grouping),
                             pattern->optional_decimals);
    } catch (const std::invalid_argument&) {
        return plain(value);  // a text that is no number is shown as it is
    }
}

// Dates and times are not blank whatever they hold, midnight included. The text "0" is not blank
// either, because texts are tested for length and not for their number.
bool is_blank(const Value& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        return true;
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        return s->empty();
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return *i == 0;
    }
    if (const auto* d = std::get_if<text::Decimal>(&value)) {
        return d->is_zero();
    }
    if (const auto* f = std::get_if<double>(&value)) {
        return *f == 0.0;
    }
    return false;
}

}  // namespace velmor::report
