/*
 * Checks that dates and times are written and read in the day-first and packet forms, that the ISO
 * form is written, and that day numbers convert both ways. The packet texts are tested through the
 * functions returning strings and through the writers that fill a buffer. Readers must refuse
 * impossible dates and loose layouts, while the writers are also given fields out of range and
 * must still keep each field's width.
 */
#include "platform/text/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/tests/written.h"

namespace velmor::text {
namespace {

TEST(Ddmmyyyy, FormatsAndParses) {
    EXPECT_EQ(format_ddmmyyyy({2024, 3, 5}), "05/03/2024");
    struct Case {
        const char* text;
        std::optional<Date> date;
    };
    // 1900 is no leap year, being divisible by 100 but not by 400, while 2000 is. Day and month
    // may have one digit, but the year needs four.
    const Case cases[] = {
        {"05/03/2024", Date{2024, 3, 5}},
        {"5/3/2024", Date{2024, 3, 5}},
        {"29/02/2024", Date{2024, 2, 29}},
        {"29/02/2023", std::nullopt},
        {"29/02/1900", std::nullopt},
        {"29/02/2000", Date{2000, 2, 29}},
        {"31/04/2024", std::nullopt},
        {"00/01/2024", std::nullopt},
        {"01/13/2024", std::nullopt},
        {"01/01/24", std::nullopt},
        {"01-01-2024", std::nullopt},
        {"01/01/2024 ", std::nullopt},
        {"", std::nullopt},
        {"123/01/2024", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_ddmmyyyy(c.text), c.date) << c.text;
    }
}

TEST(Hhmmss, FormatsAndParses) {
    EXPECT_EQ(format_hhmmss({9, 5, 7, 450}), "09:05:07");
    EXPECT_EQ(parse_hhmmss("23:59:59"), (Time{23, 59, 59, 0}));
    EXPECT_FALSE(parse_hhmmss("24:00:00"));
    EXPECT_FALSE(parse_hhmmss("12:60:00"));
    EXPECT_FALSE(parse_hhmmss("1:00:00"));
}

TEST(PacketForms, DateTimeAndDateTime) {
    EXPECT_EQ(format_packet_date({2024, 1, 9}), "20240109");
    // Seconds and milliseconds share one field of five digits: 5 s and 67 ms give 05067.
    EXPECT_EQ(format_packet_time({13, 4, 5, 67}), "13:04:05067");
    EXPECT_EQ(format_packet_time({0, 0, 59, 999}), "00:00:59999");
    EXPECT_EQ(format_packet_datetime({{2024, 1, 9}, {}}), "20240109");
    EXPECT_EQ(format_packet_datetime({{2024, 1, 9}, {0, 0, 0, 1}}), "20240109T00:00:00001");
    EXPECT_EQ(format_packet_datetime({{2024, 1, 9}, {8, 30, 0, 0}}), "20240109T08:30:00000");

    EXPECT_EQ(parse_packet_date("20240109"), (Date{2024, 1, 9}));
    EXPECT_EQ(parse_packet_time("13:04:05067"), (Time{13, 4, 5, 67}));
    EXPECT_EQ(parse_packet_datetime("20240109"), (DateTime{{2024, 1, 9}, {}}));
    EXPECT_EQ(parse_packet_datetime("20240109T08:30:00500"),
              (DateTime{{2024, 1, 9}, {8, 30, 0, 500}}));
    // In order: seven digits, month 13, 30 February, T without a time, a four-digit seconds field,
    // second 60, and a blank in place of T.
    for (const char* bad : {"2024019", "20241309", "20240230", "20240109T", "20240109T08:30:0050",
                            "20240109T08:30:60000", "20240109 08:30:00000"}) {
        EXPECT_FALSE(parse_packet_datetime(bad)) << bad;
    }
    EXPECT_FALSE(parse_packet_time("13:04:5067"));
}

template <class Write>
std::string written(Write write) {
    // Fixes the size to that of the datetime, the longest of the three texts, so one helper serves
    // all three writers.
    return testing::written<kPacketDateTimeChars>(write);
}

// The pointer writers and the formatting functions write these texts, midnight and the ends of
// the range included; fields out of range keep their low digits, negative ones are zeros.
TEST(PacketForms, WritersWriteThePacketTexts) {
    struct Case {
        DateTime value;
        const char* datetime;
        const char* date;
        const char* time;
    };
    // For {24, 60, 99, 1000} the seconds field is 99 * 1000 + 1000 = 100000, of which the low five
    // digits 00000 remain. An hour of -1 prints as 00 yet still brings the T, so the text alone
    // does not decide what counts as midnight.
    const Case cases[] = {
        {{{2024, 1, 9}, {}}, "20240109", "20240109", "00:00:00000"},
        {{{1, 1, 1}, {}}, "00010101", "00010101", "00:00:00000"},
        {{{9999, 12, 31}, {23, 59, 59, 999}}, "99991231T23:59:59999", "99991231", "23:59:59999"},
        {{{2024, 2, 29}, {0, 0, 0, 1}}, "20240229T00:00:00001", "20240229", "00:00:00001"},
        {{{1899, 12, 30}, {12, 0, 0, 0}}, "18991230T12:00:00000", "18991230", "12:00:00000"},
        {{{2000, 10, 10}, {0, 0, 1, 0}}, "20001010T00:00:01000", "20001010", "00:00:01000"},
        {{{10000, 1, 1}, {24, 60, 99, 1000}}, "00000101T24:60:00000", "00000101", "24:60:00000"},
        {{{-1, 1, 1}, {-1, 0, 0, 0}}, "00000101T00:00:00000", "00000101", "00:00:00000"},
        {{{2024, 3, 5}, {8, 9, 10, 456}}, "20240305T08:09:10456", "20240305", "08:09:10456"},
    };
    for (const Case& c : cases) {
        const DateTime& v = c.value;
        EXPECT_EQ(written([&v](char* out) { return write_packet_datetime(out, v); }), c.datetime)
            << c.datetime;
        EXPECT_EQ(written([&v](char* out) { return write_packet_date(out, v.date); }), c.date);
        EXPECT_EQ(written([&v](char* out) { return write_packet_time(out, v.time); }), c.time);
        EXPECT_EQ(format_packet_datetime(v), c.datetime);
        EXPECT_EQ(format_packet_date(v.date), c.date);
        EXPECT_EQ(format_packet_time(v.time), c.time);
    }
}

TEST(Civil, DaysRoundTripAndKnownValues) {
    EXPECT_EQ(days_from_civil({1970, 1, 1}), 0);
    // From 1970 to 2000 there are 10957 days, and January and February of the leap year 2000 add
    // 60.
    EXPECT_EQ(days_from_civil({2000, 3, 1}), 11017);
    EXPECT_EQ(days_from_civil({1899, 12, 30}), -25569);
    for (std::int64_t d = -700000; d <= 800000; d += 997) {
        const Date date = civil_from_days(d);
        // A failed assertion ends the test, so an invalid date is not passed on to
        // days_from_civil.
        ASSERT_TRUE(is_valid(date)) << d;
        EXPECT_EQ(days_from_civil(date), d);
    }
}

TEST(Iso, Forms) {
    EXPECT_EQ(format_iso(Date{2024, 12, 31}), "2024-12-31");
    EXPECT_EQ(format_iso(DateTime{{2024, 12, 31}, {7, 8, 9, 10}}), "2024-12-31 07:08:09");
    // The clock's value is not known in advance, so only its validity can be checked.
    const DateTime now = now_local();
    EXPECT_TRUE(is_valid(now.date));
    EXPECT_TRUE(is_valid(now.time));
}

}  // namespace
}  // namespace velmor::text
