/*
 * Checks the conversions between numbers and text: the writers for doubles and integers, the fixed
 * patterns, and two families of readers. Most tests are tables of input and exact expected text.
 * The sixteen-digit writer is also held to the standard library over a repeatable pseudo-random
 * sweep. The document readers report failures as ConversionError with a fixed message, while
 * parse_int and parse_double return an empty optional, so each family has its own failure checks.
 */
#include "platform/text/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/text/tests/written.h"

namespace velmor::text {
namespace {

TEST(FormatGeneral, FifteenDigitShortestForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 gives 0.3 and 116 / 1.16 gives 100.
    // Plain notation runs from 0.0001 up to fifteen integer digits; 0.00001 and 1e15 switch to an
    // exponent, written without plus sign or padding. Negative zero loses its sign.
    const Case cases[] = {
        {12.5, "12.5"},
        {100, "100"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1e15, "1E15"},
        {999999999999999, "999999999999999"},
        {-2.75, "-2.75"},
        {0.1 + 0.2, "0.3"},
        {116 / 1.16, "100"},
        {1.5e20, "1.5E20"},
        {0.0, "0"},
        {-0.0, "0"},
        {-1e-7, "-1E-7"},
        {123456789.125, "123456789.125"},
        {0.000123, "0.000123"},
        {2.5e-10, "2.5E-10"},
        {-7, "-7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_general(c.value), c.text) << c.text;
    }
}

TEST(FormatR8, SixteenDigitsInTheGeneralNotation) {
    struct Case {
        double value;
        const char* text;
    };
    // Differs from format_general in three ways: one more digit, an exponent with a sign and at
    // least two digits, and plain notation up to sixteen integer digits. So 1e15 is written out
    // here and 1e16 becomes 1E+16.
    const Case cases[] = {
        {12.5, "12.5"},     {0.1 + 0.2, "0.3"},    {1.0 / 3, "0.3333333333333333"},
        {100, "100"},       {1e16, "1E+16"},       {1e15, "1000000000000000"},
        {0.0001, "0.0001"}, {0.00001, "1E-05"},    {-2.75, "-2.75"},
        {0, "0"},           {1.5e300, "1.5E+300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_r8(c.value), c.text) << c.text;
    }
}

// Goes through the guarded buffer, so each value in the sweep also checks that write_r8 stays
// within kR8Chars.
std::string r8_written(double value) {
    return testing::written<kR8Chars>([value](char* out) { return write_r8(out, value); });
}

// The general form of the C library at 16 digits, by the standard library's conversion: the
// reference the sweep below holds the writer to.
std::string c_general_16(double value) {
    // Infinities and NaN are handled first because to_chars writes them in lower case, and the
    // replacement at the end touches only the letter e.
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    // This also catches negative zero, which to_chars would write as "-0".
    if (value == 0) {
        return "0";
    }
    std::array<char, 64> buf;
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 16);
    // to_chars adds no terminator, so the returned end pointer sets the length.
    std::string text(buf.data(), res.ptr);
    std::replace(text.begin(), text.end(), 'e', 'E');
    return text;
}

// The pointer writer and format_r8 write these texts, at the edges of the range and of each
// notation; over a sweep of bit patterns and of short decimals they write the C library's form.
TEST(WriteR8, WritesTheSixteenDigitForm) {
    struct Case {
        double value;
        const char* text;
    };
    constexpr double kMax = std::numeric_limits<double>::max();
    // Sixteen digits can show noise that fifteen hide: the double for 9.3 is slightly above it and
    // prints as 9.300000000000001. The two literals near 1 sit on either side of a reading
    // boundary: the first reads as the largest double below 1, while the long one is exactly
    // halfway and reads as 1. Neighbours from nextafter check that the writer does not shorten to
    // a close decimal when digit sixteen differs.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {-1, "-1"},
        {9.3, "9.300000000000001"},
        {0.1 + 0.2, "0.3"},
        {2.0 / 3, "0.6666666666666666"},
        {0.99999999999999994, "0.9999999999999999"},
        {0.999999999999999944488848768742172978818416595458984375, "1"},
        {kMax, "1.797693134862316E+308"},
        {-kMax, "-1.797693134862316E+308"},
        {std::numeric_limits<double>::denorm_min(), "4.940656458412465E-324"},
        {std::numeric_limits<double>::min(), "2.225073858507201E-308"},
        {1e16, "1E+16"},
        {9999999999999998.0, "9999999999999998"},
        {9.9999999999999995e15, "1E+16"},
        {1234567890123456.7, "1234567890123457"},
        {-9223372036854775808.0, "-9.223372036854776E+18"},
        {1e15, "1000000000000000"},
        {0.0001, "0.0001"},
        {9.99999999999999e-5, "9.99999999999999E-05"},
        {0.000099999999999999995, "9.999999999999999E-05"},
        {-0.00001, "-1E-05"},
        {99999.99999999999, "99999.99999999999"},
        {1e100, "1E+100"},
        {1e-100, "1E-100"},
        {6.02214076e23, "6.02214076E+23"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-4.99111057251555e135, "-4.99111057251555E+135"},
        {1.715373926431966e178, "1.715373926431966E+178"},
        {-2.42974e-22, "-2.42974E-22"},
        {-0.159673, "-0.159673"},
        {12384298.9, "12384298.9"},
        {std::nextafter(5.80499574, 0.0), "5.804995739999999"},
        {std::nextafter(5.80499574, 1e300), "5.804995740000001"},
        {std::nextafter(621062.26, 0.0), "621062.2599999999"},
        {std::nextafter(238.380268, 1e300), "238.380268"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r8_written(c.value), c.text) << c.text;
        EXPECT_EQ(format_r8(c.value), c.text) << c.text;
    }
    // A fixed seed makes each run test the same values. It must not be zero, since the shift and
    // xor steps below would then stay at zero for good.
    std::uint64_t bits = 0x9E3779B97F4A7C15;
    for (int i = 0; i < 200000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double value = 0;
        // Copying the bytes reinterprets the bits as a double without breaking aliasing rules. Any
        // pattern is a valid input here, including subnormals, infinities and NaN.
        std::memcpy(&value, &bits, sizeof value);
        // The remainder becomes signed before the subtraction, because unsigned arithmetic would
        // wrap below zero. This gives -1000000 to 1000000, divided by a power of ten from the top
        // five bits, 10^0 to 10^31.
        const double decimal =
            static_cast<double>(static_cast<std::int64_t>(bits % 2000001) - 1000000) /
            std::pow(10.0, static_cast<double>(bits >> 59));
        // A decimal of few places (an amount, a quantity) and the doubles a few steps beside it.
        const double amount = static_cast<double>(bits % 1000000000) /
                              std::pow(10.0, static_cast<double>((bits >> 40) % 10));
        const double below = std::nextafter(amount, 0.0);
        const double above = std::nextafter(amount, 1e300);
        // Values one and two steps beside a short decimal are the hard ones: sixteen digits
        // sometimes show the difference and sometimes round it away.
        for (const double v : {value, decimal, amount, below, above, std::nextafter(below, 0.0),
                               std::nextafter(above, 1e300), -amount}) {
            // Stops at the first mismatch and prints the generator state, from which all eight
            // values can be rebuilt.
            ASSERT_EQ(r8_written(v), c_general_16(v)) << bits;
        }
    }
}

TEST(FormatInt, PlainDigits) {
    EXPECT_EQ(format_int(-7), "-7");
    EXPECT_EQ(format_int(0), "0");
    EXPECT_EQ(format_int(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    struct Case {
        std::int64_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-7, "-7"},
        {1000000, "1000000"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
    };
    for (const auto& c : cases) {
        // The same numbers through the pointer writer. The two limits have the most digits, and
        // the minimum adds a sign, so they test the room of kIntChars.
        EXPECT_EQ(testing::written<kIntChars>([&c](char* out) { return write_int(out, c.value); }),
                  c.text);
    }
}

TEST(FormatPattern, FixedPatterns) {
    struct Case {
        double value;
        const char* pattern;
        const char* text;
    };
    // A 0 before the point forces a digit and a # does not, so 0.5 is "0.50" under "0.00" but
    // ".50" under "##.00". Zeros after the point set the decimals, and a comma groups thousands.
    // Halves go away from zero on the decimal reading, so 2.675 gives 2.68. A result that rounds
    // to zero drops its minus sign.
    const Case cases[] = {
        {1.5, "##0.000000", "1.500000"},
        {0.1234565, "##0.000000", "0.123457"},
        {-3.25, "##0.00000", "-3.25000"},
        {2.675, "0.00", "2.68"},
        {-2.675, "0.00", "-2.68"},
        {0.125, "0.00", "0.13"},
        {-0.001, "0.00", "0.00"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {999.995, "#,##0.00", "1,000.00"},
        {0, "#,##0.00", "0.00"},
        {0.5, "##.00", ".50"},
        {12.345, "##.00", "12.35"},
        {-0.5, "##.00", "-.50"},
        {1234567, "#,##0", "1,234,567"},
        {999.5, "#,##0", "1,000"},
        {-0.4, "#,##0", "0"},
        {123, "#,##0", "123"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_pattern(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
    }
    EXPECT_THROW(format_pattern(1, "0.0#x"), std::invalid_argument);
}

// Catches only ConversionError, so another exception type escapes and fails the test as well. The
// message is compared as a whole, which makes its wording part of the contract.
void expect_message(const std::function<void()>& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST(ParseDocumentInt, ReadsTheDocumentForms) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Halves go to the even neighbour here, unlike in the patterns: 12.5 gives 12, 13.5 gives 14
    // and .5 gives 0, while 12.51 is past the half and gives 13. Hexadecimal takes $ or 0x in
    // either case, with the sign in front. The minimum is written as -2147483647 - 1 because
    // 2147483648 alone does not fit an int.
    const Case cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"-7", -7},
        {"+5", 5},
        {"12.5", 12},
        {"13.5", 14},
        {"-12.5", -12},
        {"12.51", 13},
        {"12.4999", 12},
        {"1,234", 1234},
        {"$1F", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$10", -16},
        {"true", 1},
        {"FALSE", 0},
        {"True", 1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"007", 7},
        {".5", 0},
        {"1.5", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_document_int(c.text), c.value) << c.text;
    }
}

TEST(ParseDocumentInt, Failures) {
    const std::string null_msg = "Could not convert variant of type (Null) into type (Integer)";
    const std::string bool_msg = "Could not convert variant of type (OleStr) into type (Boolean)";
    const std::string overflow_msg =
        "Overflow while converting variant of type (OleStr) into type (Integer)";
    expect_message([] { parse_document_int(""); }, null_msg);
    // Unreadable text is reported as a failed Boolean conversion, not an Integer one. A single
    // blank belongs here, and only truly empty text counts as Null.
    for (const char* text : {"abc", "12a", "1e3", "$", "0x", "$FG", "yes", "1.2.3", " "}) {
        expect_message([text] { parse_document_int(text); }, bool_msg);
    }
    // The range is checked after rounding: 2147483647.5 is a tie that goes to the even 2147483648,
    // one too many.
    for (const char* text : {"2147483648", "-2147483649", "2147483647.5", "99999999999999999999"}) {
        expect_message([text] { parse_document_int(text); }, overflow_msg);
    }
}

TEST(ParseDocumentFloat, ReadsAndFails) {
    struct Case {
        const char* text;
        double value;
    };
    // Too small a number quietly becomes 0, as 1e-400 shows, while 1e400 is an overflow error
    // further down.
    const Case cases[] = {
        {"12.50", 12.5},     {"7", 7},    {" -2.75 ", -2.75}, {"1E-5", 1e-5}, {"1.5e20", 1.5e20},
        {"1,234.5", 1234.5}, {".5", 0.5}, {"5.", 5},          {"0.1", 0.1},   {"1e-400", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(parse_document_float(c.text), c.value) << c.text;
    }
    expect_message([] { parse_document_float(""); },
                   "Could not convert variant of type (Null) into type (Double)");
    // Hexadecimal, accepted by the integer reader, is refused here, and so are the words for NaN
    // and infinity that C library readers take.
    for (const char* text : {"abc", "1e", "nan", "inf", "1,5e", "12,50x", "0x10"}) {
        expect_message([text] { parse_document_float(text); },
                       "Could not convert variant of type (OleStr) into type (Double)");
    }
    expect_message([] { parse_document_float("1e400"); },
                   "Overflow while converting variant of type (OleStr) into type (Double)");
}

TEST(FormatAndParse, GeneralFormReadsBackExactly) {
    // Exact equality holds because each value has at most fifteen significant digits. It would
    // fail for 1.0 / 3, whose text is cut to 0.333333333333333.
    for (const double v : {12.5, 0.1, 1e-5, 1.5e20, -2.75, 123456.789}) {
        EXPECT_EQ(parse_document_float(format_general(v)), v);
    }
}

TEST(StrictReaders, AcceptOnlyPlainNumbers) {
    EXPECT_EQ(parse_int(" 500 "), 500);
    EXPECT_EQ(parse_int("-3"), -3);
    EXPECT_EQ(parse_int("+3"), 3);
    // No separators, decimals, hexadecimal or doubled signs, and a number beyond 64 bits gives no
    // value instead of a clipped one.
    for (const char* bad : {"", "1,000", "1.0", "12a", "+-3", "99999999999999999999", "0x1F"}) {
        EXPECT_FALSE(parse_int(bad).has_value()) << bad;
    }
    EXPECT_EQ(parse_double("2.5"), 2.5);
    EXPECT_EQ(parse_double("-1E3"), -1000);
    for (const char* bad : {"", "1,000.5", "abc", "inf", "1e400"}) {
        EXPECT_FALSE(parse_double(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace velmor::text
