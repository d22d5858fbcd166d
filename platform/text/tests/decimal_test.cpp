/*
 * Pins down the exact behaviour of Decimal, a signed 64-bit count of units with a decimal scale,
 * by comparing its results with written texts. Most cases build values from text through d() or
 * from raw units through from_units, run one operation, and check to_string, which shows the value
 * and its scale at once. Rounding is expected to go half away from zero throughout, and a result
 * that does not fit 64 bits must throw DecimalError. The tests share no state, so they can run in
 * any order.
 */
#include "platform/text/decimal.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/text/tests/written.h"

namespace velmor::text {
namespace {

// Throws on text that Decimal cannot read, so a mistyped literal fails its test at once and never
// turns into a wrong operand.
Decimal d(std::string_view text) {
    return Decimal::parse_or_throw(text);
}

TEST(DecimalParse, ExactReading) {
    struct Case {
        const char* text;
        std::int64_t units;
        int scale;
    };
    // The units are the digits with point and separators removed, and the scale is the number of
    // digits after the point: "1,234.50" gives 123450 at scale 2. Trailing zeros count, so "7.00"
    // is 700 at scale 2 and not 7 at scale 0. The last digit of both 64-bit limits must survive,
    // which a reading through double would lose.
    const Case cases[] = {
        {"-1234.5678", -12345678, 4},
        {"12", 12, 0},
        {".5", 5, 1},
        {"1,234.50", 123450, 2},
        {"  7.00 ", 700, 2},
        {"+3", 3, 0},
        {"0.000000000000000001", 1, 18},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), 0},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), 0},
        {"5.", 5, 0},
    };
    for (const auto& c : cases) {
        const auto v = Decimal::parse(c.text);
        // ASSERT leaves the test here, since the lines below dereference the optional.
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->units(), c.units) << c.text;
        EXPECT_EQ(v->scale(), c.scale) << c.text;
    }
    // These fail by rule or by range: 9223372036854775808 is one above the largest unit count, the
    // text with nineteen decimals needs a scale above 18, and a comma may neither lead the number
    // nor follow the point. Exponents are refused too.
    for (const char* bad : {"", "-", ".", "abc", "1.2.3", "1e5", "9223372036854775808",
                            "0.0000000000000000001", ",5", "1.5,0"}) {
        EXPECT_FALSE(Decimal::parse(bad)) << bad;
    }
    EXPECT_THROW(Decimal::parse_or_throw("x"), DecimalError);
}

TEST(DecimalText, ToStringAndFormat) {
    EXPECT_EQ(Decimal::from_units(1250, 2).to_string(), "12.50");
    EXPECT_EQ(Decimal::from_units(-5, 2).to_string(), "-0.05");
    EXPECT_EQ(Decimal::from_units(3, 0).to_string(), "3");
    // The smallest int64 has no positive counterpart in 64 bits, so negating it before writing the
    // digits would overflow.
    EXPECT_EQ(Decimal::from_units(std::numeric_limits<std::int64_t>::min(), 18).to_string(),
              "-9.223372036854775808");
    // The first argument is the number of decimals and the second turns on thousands separators.
    // Rounding comes before grouping and may add a digit: 999.995 at two decimals becomes 1000.00.
    EXPECT_EQ(d("1234567.891").format(2, true), "1,234,567.89");
    EXPECT_EQ(d("-1234.5").format(2, true), "-1,234.50");
    EXPECT_EQ(d("999.995").format(2), "1000.00");
    EXPECT_EQ(d("12.5").format(0, true), "13");
}

// Runs the pointer writer in a guarded buffer of exactly kTextChars usable characters, so a text
// longer than the promised room fails the test.
std::string written(const Decimal& value) {
    return testing::written<Decimal::kTextChars>(
        [&value](char* out) { return value.write_text(out); });
}

// The pointer writer and to_string write these texts; at every scale a column can have, the
// text reads back as the same units and scale.
TEST(DecimalText, WriteTextWritesThePlainText) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t units;
        int scale;
        const char* text;
    };
    // Small unit counts need zeros put in front: 10 at scale 2 is "0.10", and -1 at scale 6 is
    // "-0.000001", with the sign ahead of the added zeros. Zero keeps its decimals, as in "0.0" at
    // scale 1. The limits at scales 0, 1 and 18 move the point through the longest digit strings.
    const Case cases[] = {
        {0, 0, "0"},
        {-5, 0, "-5"},
        {kMin, 0, "-9223372036854775808"},
        {kMax, 0, "9223372036854775807"},
        {0, 1, "0.0"},
        {-5, 1, "-0.5"},
        {10, 1, "1.0"},
        {kMin, 1, "-922337203685477580.8"},
        {999999999999999999, 1, "99999999999999999.9"},
        {10, 2, "0.10"},
        {-100, 2, "-1.00"},
        {1250, 2, "12.50"},
        {-999999, 2, "-9999.99"},
        {kMin + 1, 2, "-92233720368547758.07"},
        {-1, 6, "-0.000001"},
        {123456789, 6, "123.456789"},
        {0, 6, "0.000000"},
        {-50, 2, "-0.50"},
        {0, 18, "0.000000000000000000"},
        {-1, 18, "-0.000000000000000001"},
        {1000000, 18, "0.000000000001000000"},
        {999999999999999999, 18, "0.999999999999999999"},
        {kMin, 18, "-9.223372036854775808"},
        {kMax, 18, "9.223372036854775807"},
    };
    for (const auto& c : cases) {
        const Decimal value = Decimal::from_units(c.units, c.scale);
        EXPECT_EQ(written(value), c.text) << c.units << " scale " << c.scale;
        EXPECT_EQ(value.to_string(), c.text);
    }
    const std::int64_t units[] = {0,          1,       -1,      5,        -5,
                                  10,         99,      100,     -100,     1250,
                                  999999,     -999999, 1000000, -1000000, 999999999999999999,
                                  -123456789, kMin,    kMax,    kMin + 1};
    // Crosses each unit count with each scale. Comparing units and scale separately is stricter
    // than comparing values, because 12.5 and 12.50 are equal as Decimals and a lost trailing zero
    // would go unnoticed.
    for (int scale = 0; scale <= Decimal::kMaxScale; ++scale) {
        for (const std::int64_t u : units) {
            const auto back = Decimal::parse(written(Decimal::from_units(u, scale)));
            ASSERT_TRUE(back) << u << " scale " << scale;
            EXPECT_EQ(back->units(), u) << u << " scale " << scale;
            EXPECT_EQ(back->scale(), scale) << u << " scale " << scale;
        }
    }
}

TEST(DecimalRounding, HalfAwayFromZero) {
    struct Case {
        const char* text;
        int scale;
        const char* rounded;
    };
    // A half moves away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3, while 2.4999
    // stays at 2 because just one rounding is made. Raising the scale only appends zeros: 1.5 at
    // scale 3 is 1.500.
    const Case cases[] = {
        {"2.5", 0, "3"},      {"-2.5", 0, "-3"},      {"2.4999", 0, "2"},
        {"-2.4999", 0, "-2"}, {"0.125", 2, "0.13"},   {"-0.125", 2, "-0.13"},
        {"0.005", 2, "0.01"}, {"-0.005", 2, "-0.01"}, {"1.5", 3, "1.500"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d(c.text).rescaled(c.scale).to_string(), c.rounded) << c.text;
    }
    EXPECT_EQ(d("-2.5").to_int(), -3);
    EXPECT_EQ(d("2.5").to_int(), 3);
    // The double nearest 2.675 lies slightly below it, so rounding its exact binary value would
    // give 2.67. The expected 2.68 requires from_double to round the decimal number that the
    // double stands for.
    EXPECT_EQ(Decimal::from_double(2.675, 2).to_string(), "2.68");
    EXPECT_EQ(Decimal::from_double(-2.675, 2).to_string(), "-2.68");
    EXPECT_EQ(Decimal::from_double(116 / 1.16, 2).to_string(), "100.00");
    EXPECT_EQ(Decimal::from_double(0.1 + 0.2, 6).to_string(), "0.300000");
    EXPECT_DOUBLE_EQ(d("12.34").to_double(), 12.34);
}

TEST(DecimalArithmetic, SumsProductsQuotients) {
    EXPECT_EQ((d("0.1") + d("0.2")).to_string(), "0.3");
    EXPECT_EQ((d("10") - d("0.25")).to_string(), "9.75");
    EXPECT_EQ((-d("1.50")).to_string(), "-1.50");
    // Ten additions of 0.1 in double end just short of 1. Here the units add up exactly to 100 at
    // scale 2, which equals 1 at scale 0.
    Decimal total = d("0.00");
    for (int i = 0; i < 10; ++i) {
        total += d("0.10");
    }
    EXPECT_EQ(total, d("1"));
    // The last argument is the scale of the result, whatever the scales of the operands: 3.00
    // times 1.16 is 3.4800, returned as 3.48.
    EXPECT_EQ(Decimal::multiply(d("3.00"), d("1.16"), 2).to_string(), "3.48");
    EXPECT_EQ(Decimal::multiply(d("0.125"), d("1"), 2).to_string(), "0.13");
    EXPECT_EQ(Decimal::multiply(d("-0.125"), d("1"), 2).to_string(), "-0.13");
    EXPECT_EQ(Decimal::divide(d("10"), d("3"), 2).to_string(), "3.33");
    EXPECT_EQ(Decimal::divide(d("20"), d("3"), 2).to_string(), "6.67");
    EXPECT_EQ(Decimal::divide(d("-20"), d("3"), 2).to_string(), "-6.67");
    EXPECT_EQ(Decimal::divide(d("1"), d("8"), 2).to_string(), "0.13");
    EXPECT_EQ(Decimal::divide(d("116.00"), d("1.16"), 6).to_string(), "100.000000");
    // The operands have six decimals and the result none: 1 / 0.000003 is 333333.33..., which
    // rounds down to 333333.
    EXPECT_EQ(Decimal::divide(d("1.000000"), d("0.000003"), 0).to_string(), "333333");
    EXPECT_EQ(Decimal::divide(d("123.456789"), d("1000"), 1).to_string(), "0.1");
    // A zero divisor is refused even when it carries decimals.
    EXPECT_THROW(Decimal::divide(d("1"), d("0.00"), 2), DecimalError);
}

TEST(DecimalArithmetic, OverflowThrows) {
    const Decimal max = Decimal::from_units(std::numeric_limits<std::int64_t>::max(), 0);
    const Decimal min = Decimal::from_units(std::numeric_limits<std::int64_t>::min(), 0);
    EXPECT_THROW(max + d("1"), DecimalError);
    EXPECT_THROW(min - d("1"), DecimalError);
    // Negating the minimum gives 2^63, one more than the largest int64.
    EXPECT_THROW(-min, DecimalError);
    // One more decimal multiplies the units by ten, so a value can overflow although its number
    // does not change.
    EXPECT_THROW(max.rescaled(1), DecimalError);
    EXPECT_THROW(Decimal::multiply(max, d("2"), 0), DecimalError);
    EXPECT_THROW(Decimal::divide(max, d("0.5"), 0), DecimalError);
    // The quotient is 10^18, and eighteen decimals on top of it would need 10^36 units.
    EXPECT_THROW(Decimal::divide(d("1"), d("0.000000000000000001"), 18), DecimalError);
    EXPECT_THROW(Decimal::from_units(1, 19), DecimalError);
    EXPECT_THROW(Decimal::from_double(1e30, 2), DecimalError);
}

// One rounding over a 128-bit product: halves away from zero whatever the signs, results
// whose product or scaled divisor passes 64 or 128 bits, zero factors, exact quotients.
TEST(DecimalArithmetic, MultiplyDivideRoundsOnce) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const Decimal max = Decimal::from_units(kMax, 0);
    const Decimal min = Decimal::from_units(kMin, 0);
    // A power of two as divisor cancels exactly against a factor with the same units, which leaves
    // products that lie precisely on a half or just below it.
    const Decimal two62 = Decimal::from_units(std::int64_t{1} << 62, 0);
    struct Case {
        std::vector<Decimal> factors;
        Decimal divisor;
        int scale;
        const char* result;
    };
    // Expected texts follow from the exact quotient, rounded once. An empty factor list counts as
    // 1, so dividing by 4 gives 0.25. In the cases with 2^62, the powers cancel and 5 times 10
    // leaves 50 units of 10^-18, which is half a unit at scale 16 and rounds to one; with
    // 4.999999999999999999 it falls below the half and gives zero. The two kMax factors at scale
    // 18 leave about 9.22 units of 10^-18, hence the final 9.
    const Case cases[] = {
        {{d("0.125"), d("1")}, d("1"), 2, "0.13"},
        {{d("-0.125"), d("1")}, d("1"), 2, "-0.13"},
        {{d("0.125")}, d("-1"), 2, "-0.13"},
        {{d("-0.125")}, d("-1"), 2, "0.13"},
        {{d("0.124999")}, d("1"), 2, "0.12"},
        {{d("1.25"), d("0.1")}, d("0.5"), 1, "0.3"},  // 0.25; rounded twice it would be 0.2
        {{d("25"), d("10"), d("83.79")}, d("100"), 2, "209.48"},  // 209.475
        {{d("232.00"), d("100.000000")}, d("116.000000"), 2, "200.00"},
        {{d("10")}, d("3"), 2, "3.33"},
        {{d("20")}, d("-3"), 2, "-6.67"},
        {{d("1")}, d("8"), 3, "0.125"},
        {{}, d("4"), 2, "0.25"},
        {{d("7.5")}, d("0.000001"), 0, "7500000"},
        // 128-bit products, quotients back within 64 bits.
        {{max, max}, max, 0, "9223372036854775807"},
        {{min, d("3")}, d("3"), 0, "-9223372036854775808"},
        {{max, max, d("0.000000000000000001")}, max, 18, "9.223372036854775807"},
        {{d("99999.99999"), d("9999.999999"), d("99.990000")}, d("100"), 2, "999899999.80"},
        // The divisor times 10^36 passes 128 bits: divided in two steps, halves still up.
        {{Decimal::from_units(kMax, 18), Decimal::from_units(kMax, 18)},
         max,
         18,
         "0.000000000000000009"},
        {{Decimal::from_units(std::int64_t{1} << 62, 18), d("5.000000000000000000"), d("10")},
         two62,
         16,
         "0.0000000000000001"},
        {{Decimal::from_units(std::int64_t{1} << 62, 18), d("-5.000000000000000000"), d("10")},
         two62,
         16,
         "-0.0000000000000001"},
        {{Decimal::from_units(std::int64_t{1} << 62, 18), d("4.999999999999999999"), d("10")},
         two62,
         16,
         "0.0000000000000000"},
        // 10^54 on the divisor: below half a unit.
        {{Decimal::from_units(kMin, 18), Decimal::from_units(1, 18), Decimal::from_units(1, 18)},
         d("1"),
         0,
         "0"},
        // A zero factor is zero even where the other factors would overflow.
        {{max, max, max, d("0.00")}, d("1"), 2, "0.00"},
    };
    for (const auto& c : cases) {
        // A braced argument list has its length fixed in the source, so each factor count needs
        // its own call. The lambda is invoked on the spot, which lets r be const.
        const Decimal r = [&] {
            switch (c.factors.size()) {
                case 0:
                    return Decimal::multiply_divide({}, c.divisor, c.scale);
                case 1:
                    return Decimal::multiply_divide({c.factors[0]}, c.divisor, c.scale);
                case 2:
                    return Decimal::multiply_divide({c.factors[0], c.factors[1]}, c.divisor,
                                                    c.scale);
                case 3:
                    return Decimal::multiply_divide({c.factors[0], c.factors[1], c.factors[2]},
                                                    c.divisor, c.scale);
                default:
                    return Decimal::multiply_divide(
                        {c.factors[0], c.factors[1], c.factors[2], c.factors[3]}, c.divisor,
                        c.scale);
            }
        }();
        EXPECT_EQ(r.to_string(), c.result) << c.result;
        EXPECT_EQ(r.scale(), c.scale) << c.result;
    }
    EXPECT_THROW(Decimal::multiply_divide({d("1")}, d("0.00"), 2), DecimalError);
    // The divisor is checked even when a factor is zero, so the zero shortcut must not come before
    // this check.
    EXPECT_THROW(Decimal::multiply_divide({d("0")}, d("0"), 2), DecimalError);
    EXPECT_THROW(Decimal::multiply_divide({max, d("2")}, d("1"), 0), DecimalError);
    EXPECT_THROW(Decimal::multiply_divide({min}, d("-1"), 0), DecimalError);
    // Only the final quotient has to fit 64 bits; here it is the square of the maximum, which does
    // not.
    EXPECT_THROW(Decimal::multiply_divide({max, max, max}, max, 0), DecimalError);
    EXPECT_THROW(Decimal::multiply_divide({max}, d("0.000000000000000001"), 18), DecimalError);
    EXPECT_THROW(Decimal::multiply_divide({d("1")}, d("1"), 19), DecimalError);
}

TEST(DecimalCompare, AcrossScales) {
    // Comparison goes by value and not by raw units: 12.49 holds 1249 units and 12.5 holds 125,
    // yet 12.49 is the smaller.
    EXPECT_EQ(d("12.5"), d("12.50"));
    EXPECT_LT(d("12.49"), d("12.5"));
    EXPECT_GT(d("-1.1"), d("-1.11"));
    // Both sides have the same units. Bringing the first one to scale 18 would overflow 64 bits,
    // so the comparison needs a wider type or another way round.
    EXPECT_LT(Decimal::from_units(std::numeric_limits<std::int64_t>::min(), 0),
              Decimal::from_units(std::numeric_limits<std::int64_t>::min(), 18));
    EXPECT_TRUE(d("0.00").is_zero());
    EXPECT_TRUE(d("-0.01").is_negative());
}

TEST(DecimalNumeric, FirebirdExtremes) {
    // NUMERIC(15,2) and NUMERIC(18,6) hold their full ranges.
    const Decimal n152 = d("9999999999999.99");
    EXPECT_EQ(n152.units(), 999999999999999);
    EXPECT_EQ(n152.scale(), 2);
    EXPECT_EQ((-n152).to_string(), "-9999999999999.99");
    const Decimal n186 = d("999999999999.999999");
    EXPECT_EQ(n186.units(), 999999999999999999);
    EXPECT_EQ(Decimal::from_units(n186.units(), 6).to_string(), "999999999999.999999");
    EXPECT_EQ((n186 - n186).to_string(), "0.000000");
    // The carry runs through all fifteen digits to 10^15 units, past the column's range but still
    // well within Decimal.
    EXPECT_EQ(n152 + Decimal::from_units(1, 2), d("10000000000000.00"));
    // A seventh decimal would need 9999999999999999990 units, above the limit of about 9.22 *
    // 10^18.
    EXPECT_THROW(n186.rescaled(7), DecimalError);
    // The exact product is 11599999999999.9884, and its units before rounding, at scale 4, still
    // have to be held exactly.
    EXPECT_EQ(Decimal::multiply(n152, d("1.16"), 2).to_string(), "11599999999999.99");
}

}  // namespace
}  // namespace velmor::text
