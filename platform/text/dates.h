#pragma once
// Dates and times as the system writes them: "dd/mm/yyyy" in documents, and the packet forms.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::text {

struct Date {
    int year = 1900;
    int month = 1;
    int day = 1;
    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

struct Time {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;  // 0..999; the database keeps tenths of milliseconds, dropped here
    friend bool operator==(const Time&, const Time&) = default;
    friend auto operator<=>(const Time&, const Time&) = default;
};

struct DateTime {
    Date date;
    Time time;
    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

bool is_valid(const Date& d);
bool is_valid(const Time& t);

// Days since 1970-01-01 and back (proleptic Gregorian).
std::int64_t days_from_civil(const Date& d);
Date civil_from_days(std::int64_t days);

// "dd/mm/yyyy"; parse accepts one- or two-digit day and month and rejects invalid dates.
std::string format_ddmmyyyy(const Date& d);
std::optional<Date> parse_ddmmyyyy(std::string_view text);

// "hh:mm:ss" (24 h) and its reader.
std::string format_hhmmss(const Time& t);
std::optional<Time> parse_hhmmss(std::string_view text);

// Packet forms: date "yyyymmdd"; time "hh:mm:sssss" (seconds*1000 + ms in five digits);
// date-time "yyyymmdd" at midnight, else "yyyymmddThh:mm:sssss".
std::string format_packet_date(const Date& d);
std::string format_packet_time(const Time& t);
std::string format_packet_datetime(const DateTime& dt);
// The same forms written at out, which has room for kPacketDateTimeChars; they return the end
// of what they wrote.
inline constexpr std::size_t kPacketDateTimeChars = 20;
char* write_packet_date(char* out, const Date& d);
char* write_packet_time(char* out, const Time& t);
char* write_packet_datetime(char* out, const DateTime& dt);
std::optional<Date> parse_packet_date(std::string_view text);
std::optional<Time> parse_packet_time(std::string_view text);
std::optional<DateTime> parse_packet_datetime(std::string_view text);

// ISO forms "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss" for logs and SQL literals in tests.
std::string format_iso(const Date& d);
std::string format_iso(const DateTime& dt);

// The current local date and time of the machine.
DateTime now_local();

}  // namespace velmor::text
