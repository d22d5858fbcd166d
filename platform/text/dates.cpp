#include "platform/text/dates.h"

#include <algorithm>
#include <ctime>

namespace velmor::text {
namespace {

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

void put_digits(std::string& out, int value, int width) {
    std::string digits(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value > 0; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += digits;
}

// Exactly `width` digits.
std::optional<int> take_digits(std::string_view& s, std::size_t width) {
    if (s.size() < width) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (s[i] - '0');
    }
    s.remove_prefix(width);
    return value;
}

// One to max_width digits.
std::optional<int> take_some_digits(std::string_view& s, std::size_t max_width) {
    std::size_t n = 0;
    while (n < s.size() && n < max_width && s[n] >= '0' && s[n] <= '9') {
        ++n;
    }
    if (n == 0) {
        return std::nullopt;
    }
    return take_digits(s, n);
}

bool take_char(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) {
        return false;
    }
    s.remove_prefix(1);
    return true;
}

std::optional<Date> checked(const Date& d) {
    return is_valid(d) ? std::optional<Date>(d) : std::nullopt;
}

std::optional<Time> checked(const Time& t) {
    return is_valid(t) ? std::optional<Time>(t) : std::nullopt;
}

}  // namespace

bool is_valid(const Date& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= days_in_month(d.year, d.month);
}

bool is_valid(const Time& t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

std::int64_t days_from_civil(const Date& d) {
    const std::int64_t y = d.month <= 2 ? d.year - 1 : d.year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (d.month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return Date{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

std::string format_ddmmyyyy(const Date& d) {
    std::string out;
    put_digits(out, d.day, 2);
    out += '/';
    put_digits(out, d.month, 2);
    out += '/';
    put_digits(out, d.year, 4);
    return out;
}

std::optional<Date> parse_ddmmyyyy(std::string_view text) {
    Date d;
    const auto day = take_some_digits(text, 2);
    if (!day || !take_char(text, '/')) {
        return std::nullopt;
    }
    const auto month = take_some_digits(text, 2);
    if (!month || !take_char(text, '/')) {
        return std::nullopt;
    }
    const auto year = take_digits(text, 4);
    if (!year || !text.empty()) {
        return std::nullopt;
    }
    d.day = *day;
    d.month = *month;
    d.year = *year;
    return checked(d);
}

std::string format_hhmmss(const Time& t) {
    std::string out;
    put_digits(out, t.hour, 2);
    out += ':';
    put_digits(out, t.minute, 2);
    out += ':';
    put_digits(out, t.second, 2);
    return out;
}

std::optional<Time> parse_hhmmss(std::string_view text) {
    Time t;
    const auto h = take_digits(text, 2);
    if (!h || !take_char(text, ':')) {
        return std::nullopt;
    }
    const auto m = take_digits(text, 2);
    if (!m || !take_char(text, ':')) {
        return std::nullopt;
    }
    const auto s = take_digits(text, 2);
    if (!s || !text.empty()) {
        return std::nullopt;
    }
    t.hour = *h;
    t.minute = *m;
    t.second = *s;
    return checked(t);
}

std::string format_packet_date(const Date& d) {
    std::string out;
    put_digits(out, d.year, 4);
    put_digits(out, d.month, 2);
    put_digits(out, d.day, 2);
    return out;
}

std::string format_packet_time(const Time& t) {
    std::string out;
    put_digits(out, t.hour, 2);
    out += ':';
    put_digits(out, t.minute, 2);
    out += ':';
    put_digits(out, t.second * 1000 + t.millisecond, 5);
    return out;
}

std::string format_packet_datetime(const DateTime& dt) {
    std::string out = format_packet_date(dt.date);
    if (dt.time != Time{}) {
        out += 'T';
        out += format_packet_time(dt.time);
    }
    return out;
}

std::optional<Date> parse_packet_date(std::string_view text) {
    Date d;
    const auto y = take_digits(text, 4);
    const auto m = y ? take_digits(text, 2) : std::nullopt;
    const auto day = m ? take_digits(text, 2) : std::nullopt;
    if (!day || !text.empty()) {
        return std::nullopt;
    }
    d.year = *y;
    d.month = *m;
    d.day = *day;
    return checked(d);
}

std::optional<Time> parse_packet_time(std::string_view text) {
    Time t;
    const auto h = take_digits(text, 2);
    if (!h || !take_char(text, ':')) {
        return std::nullopt;
    }
    const auto m = take_digits(text, 2);
    if (!m || !take_char(text, ':')) {
        return std::nullopt;
    }
    const auto ms = take_digits(text, 5);
    if (!ms || !text.empty()) {
        return std::nullopt;
    }
    t.hour = *h;
    t.minute = *m;
    t.second = *ms / 1000;
    t.millisecond = *ms % 1000;
    return checked(t);
}

std::optional<DateTime> parse_packet_datetime(std::string_view text) {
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
    std::string out;
    put_digits(out, d.year, 4);
    out += '-';
    put_digits(out, d.month, 2);
    out += '-';
    put_digits(out, d.day, 2);
    return out;
}

std::string format_iso(const DateTime& dt) {
    return format_iso(dt.date) + " " + format_hhmmss(dt.time);
}

DateTime now_local() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return DateTime{Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
                    Time{tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59),
                         static_cast<int>(ts.tv_nsec / 1000000)}};
}

}  // namespace velmor::text
