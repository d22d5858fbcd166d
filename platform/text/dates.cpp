/*
 * Turns dates and clock times into fixed-width text and back, and dates into day counts. The
 * readers take three numbers by a Layout table in parse_fields and then pass them through checked,
 * so text of the right shape with an impossible value still gives nullopt. The writers do not
 * validate: they go through format_fields or, for the packet forms, through pointer writers that
 * packet_text wraps into strings. The only outside state is the clock and time zone read by
 * now_local.
 */
#include "platform/text/dates.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace velmor::text {
namespace {

// Century years are leap only when 400 divides them: 1900 has no 29 February, 2000 has one.
bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m indexes the table, so it must be 1 to 12.
int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Fills from the right over a row of zeros, so 7 in width 2 gives "07". A number too long loses
// its high digits (123 gives "23") and a negative one leaves just the zeros.
void put_digits(std::string& out, int value, int width) {
    std::string digits(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value > 0; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += digits;
}

// One number of a date or time text: written with `width` digits, read with fewest..width.
struct Field {
    std::size_t width;
    // With {2, 1} both "5" and "05" read as 5; fewer digits than this make take_digits fail.
    std::size_t fewest;
};

constexpr Field digits(std::size_t width) {
    return {width, width};
}

// Three numbers and the character between them ('\0' for none).
struct Layout {
    std::array<Field, 3> fields;
    char separator;
};

constexpr Layout kDdMmYyyy{{Field{2, 1}, Field{2, 1}, digits(4)}, '/'};
constexpr Layout kHhMmSs{{digits(2), digits(2), digits(2)}, ':'};
// With no separator, the fixed widths alone tell the numbers apart: "20240305" splits into 2024, 3
// and 5.
constexpr Layout kPacketDate{{digits(4), digits(2), digits(2)}, '\0'};
constexpr Layout kPacketTime{{digits(2), digits(2), digits(5)}, ':'};
constexpr Layout kIsoDate{{digits(4), digits(2), digits(2)}, '-'};

// Takes digits off the front of s and leaves the rest for the next field; on failure s is
// unchanged. It stops at the width, so "123/" read with width 2 gives 12 and leaves "3/", which
// take_char then refuses. The widths in use, five at most, keep value within an int.
std::optional<int> take_digits(std::string_view& s, const Field& field) {
    std::size_t n = 0;
    int value = 0;
    while (n < s.size() && n < field.width && s[n] >= '0' && s[n] <= '9') {
        value = value * 10 + (s[n] - '0');
        ++n;
    }
    if (n < field.fewest || n == 0) {
        return std::nullopt;
    }
    s.remove_prefix(n);
    return value;
}

bool take_char(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) {
        return false;
    }
    s.remove_prefix(1);
    return true;
}

std::string format_fields(const Layout& layout, const std::array<int, 3>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && layout.separator != '\0') {
            out += layout.separator;
        }
        put_digits(out, values[i], static_cast<int>(layout.fields[i].width));
    }
    return out;
}

// The three numbers when they make the whole text.
std::optional<std::array<int, 3>> parse_fields(const Layout& layout, std::string_view text) {
    std::array<int, 3> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && layout.separator != '\0' && !take_char(text, layout.separator)) {
            return std::nullopt;
        }
        const auto v = take_digits(text, layout.fields[i]);
        if (!v) {
            return std::nullopt;
        }
        values[i] = *v;
    }
    // Leftover text refuses the whole, even a trailing blank.
    if (!text.empty()) {
        return std::nullopt;
    }
    return values;
}

std::optional<Date> checked(const Date& d) {
    return is_valid(d) ? std::optional<Date>(d) : std::nullopt;
}

std::optional<Time> checked(const Time& t) {
    return is_valid(t) ? std::optional<Time>(t) : std::nullopt;
}

}  // namespace

// The month is tested before the day because days_in_month uses it as an index, and && stops at
// the first failure.
bool is_valid(const Date& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= days_in_month(d.year, d.month);
}

// A leap second (60) is refused here, which is why now_local lowers it to 59.
bool is_valid(const Time& t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

// Years are counted from March, so the leap day falls at the end of a year and needs no special
// case. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306: 4 * 146097 + 135080
// - 719468 = 0.
std::int64_t days_from_civil(const Date& d) {
    const std::int64_t y = d.month <= 2 ? d.year - 1 : d.year;
    // Division truncates toward zero, so negative years are shifted first to round down and keep
    // yoe within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (d.month + 9) % 12;
    // 153 days in every five months from March: mp 1 (April) gives 155 / 5 = 31, the days of
    // March.
    const std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Undoes days_from_civil step by step. Day 0 gives era 4 and doe 135080, then yoe 369, doy 306 and
// mp 10, which is 1 January; January and February add the year back, giving 1970.
Date civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    // The quotients take out the leap days gathered so far, so that dividing by 365 does not run
    // into the next year too early.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return Date{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

std::string format_ddmmyyyy(const Date& d) {
    return format_fields(kDdMmYyyy, {d.day, d.month, d.year});
}

std::optional<Date> parse_ddmmyyyy(std::string_view text) {
    const auto v = parse_fields(kDdMmYyyy, text);
    if (!v) {
        return std::nullopt;
    }
    return checked(Date{(*v)[2], (*v)[1], (*v)[0]});
}

std::string format_hhmmss(const Time& t) {
    return format_fields(kHhMmSs, {t.hour, t.minute, t.second});
}

std::optional<Time> parse_hhmmss(std::string_view text) {
    const auto v = parse_fields(kHhMmSs, text);
    if (!v) {
        return std::nullopt;
    }
    return checked(Time{(*v)[0], (*v)[1], (*v)[2]});
}

namespace {

// put_digits at p: the low `width` digits, zeros for a negative value.
char* write_digits(char* p, int value, int width) {
    // Each position is written even once the number has run out, since packet_text passes an
    // uninitialised buffer.
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + (value > 0 ? value % 10 : 0));
        value = value > 0 ? value / 10 : 0;
    }
    return p + width;
}

// A packet form written by its pointer writer into a buffer of the stated room.
template <class Value>
std::string packet_text(char* (*write)(char*, const Value&), const Value& value) {
    std::array<char, kPacketDateTimeChars> buf;
    return std::string(buf.data(), write(buf.data(), value));
}

}  // namespace

char* write_packet_date(char* out, const Date& d) {
    out = write_digits(out, d.year, 4);
    out = write_digits(out, d.month, 2);
    return write_digits(out, d.day, 2);
}

char* write_packet_time(char* out, const Time& t) {
    out = write_digits(out, t.hour, 2);
    *out++ = ':';
    out = write_digits(out, t.minute, 2);
    *out++ = ':';
    // A valid time gives at most 59 * 1000 + 999 = 59999, which fits the five digits.
    return write_digits(out, t.second * 1000 + t.millisecond, 5);
}

// At its longest the text is 8 characters of date, the 'T' and 11 of time, exactly
// kPacketDateTimeChars; a longer form needs a larger constant.
char* write_packet_datetime(char* out, const DateTime& dt) {
    out = write_packet_date(out, dt.date);
    if (dt.time != Time{}) {
        *out++ = 'T';
        out = write_packet_time(out, dt.time);
    }
    return out;
}

std::string format_packet_date(const Date& d) {
    return packet_text(write_packet_date, d);
}

std::string format_packet_time(const Time& t) {
    return packet_text(write_packet_time, t);
}

std::string format_packet_datetime(const DateTime& dt) {
    return packet_text(write_packet_datetime, dt);
}

std::optional<Date> parse_packet_date(std::string_view text) {
    const auto v = parse_fields(kPacketDate, text);
    if (!v) {
        return std::nullopt;
    }
    return checked(Date{(*v)[0], (*v)[1], (*v)[2]});
}

std::optional<Time> parse_packet_time(std::string_view text) {
    const auto v = parse_fields(kPacketTime, text);
    if (!v) {
        return std::nullopt;
    }
    // 7045 splits into 7 s and 45 ms; 60000 would give second 60, which checked refuses.
    return checked(Time{(*v)[0], (*v)[1], (*v)[2] / 1000, (*v)[2] % 1000});
}

std::optional<DateTime> parse_packet_datetime(std::string_view text) {
    // Without a 'T' the position is npos and substr takes the whole text as the date, leaving the
    // time at midnight. With one, a time must follow, so "20240305T" gives nullopt.
    const auto t_pos = text.find('T');
    DateTime dt;
    const auto d = parse_packet_date(text.substr(0, t_pos));
    if (!d) {
        return std::nullopt;
    }
    dt.date = *d;
    if (t_pos != std::string_view::npos) {
        const auto t = parse_packet_time(text.substr(t_pos + 1));
        if (!t) {
            return std::nullopt;
        }
        dt.time = *t;
    }
    return dt;
}

std::string format_iso(const Date& d) {
    return format_fields(kIsoDate, {d.year, d.month, d.day});
}

std::string format_iso(const DateTime& dt) {
    return format_iso(dt.date) + " " + format_hhmmss(dt.time);
}

DateTime now_local() {
    // One clock reading supplies both the seconds and the milliseconds, so they belong to the same
    // instant.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return DateTime{Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
                    Time{tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59),
                         static_cast<int>(ts.tv_nsec / 1000000)}};
}

}  // namespace velmor::text
