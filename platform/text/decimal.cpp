/*
 * Does exact decimal arithmetic on 64-bit units with a scale of 0 to 18. Operations widen to 128
 * bits, bring their operands to a common scale or gather the powers of ten into one shift, round
 * where digits are dropped, and return to 64 bits through narrow or signed_units, which throw
 * DecimalError when the value does not fit. Rounding works on magnitudes and the sign is put back
 * afterwards, so halves move away from zero on both sides. Parsing and from_double reach their
 * units through digit strings instead, and to_double goes back through text.
 */
#include "platform/text/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text/digits.h"
#include "platform/text/numbers.h"

namespace velmor::text {
namespace {

// __extension__ keeps pedantic builds from warning about the non-standard 128-bit types.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 Magnitude;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

[[noreturn]] void overflow() {
    throw DecimalError("Desbordamiento aritmético en un importe");
}

// 10^0 to 10^38, every power of ten a Magnitude holds.
constexpr int kMaxPow10 = 38;
constexpr std::array<Magnitude, kMaxPow10 + 1> kPow10 = [] {
    std::array<Magnitude, kMaxPow10 + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= kMaxPow10; ++i) {
        p[i] = p[i - 1] * 10;
    }
    return p;
}();

// n must be 0 to 38, as it indexes the table unchecked; two valid scales differ by at most 18.
// 10^38 also fits the signed type.
Wide pow10(int n) {
    return static_cast<Wide>(kPow10[n]);
}

void check_scale(int scale) {
    if (scale < 0 || scale > Decimal::kMaxScale) {
        throw DecimalError("Escala decimal fuera de rango: " + format_int(scale));
    }
}

std::int64_t narrow(Wide v) {
    if (v < kMin || v > kMax) {
        overflow();
    }
    return static_cast<std::int64_t>(v);
}

// a / den rounded half away from zero; den > 0.
Magnitude divide_half_up(Magnitude a, Magnitude den) {
    // When both numbers fit 64 bits, the cheaper 64-bit division gives the same result.
    if ((a >> 64) == 0 && (den >> 64) == 0) {
        const auto a64 = static_cast<std::uint64_t>(a);
        const auto den64 = static_cast<std::uint64_t>(den);
        const std::uint64_t r = a64 % den64;
        return a64 / den64 + (r >= den64 - r ? 1 : 0);
    }
    const Magnitude q = a / den;
    const Magnitude r = a - q * den;
    // Comparing r with den - r asks whether 2r >= den without doubling r, which could overflow.
    // For 25 / 10, q is 2 and r is 5, so the result is 3.
    return q + (r >= den - r ? 1 : 0);
}

// num / den rounded half away from zero; den > 0.
Wide divide_rounded(Wide num, Wide den) {
    const bool negative = num < 0;
    // Negating in the unsigned type is defined even for the lowest Wide, whose positive
    // counterpart the signed type cannot hold. -25 / 10 becomes 25 / 10 = 3, then -3.
    const Magnitude a = negative ? 0 - static_cast<Magnitude>(num) : static_cast<Magnitude>(num);
    const auto q = static_cast<Wide>(divide_half_up(a, static_cast<Magnitude>(den)));
    return negative ? -q : q;
}

// units * 10^(to - from), rounded when the scale shrinks; checked against overflow.
Wide change_scale(Wide units, int from, int to) {
    if (to >= from) {
        Wide scaled = 0;
        if (__builtin_mul_overflow(units, pow10(to - from), &scaled)) {
            overflow();
        }
        return scaled;
    }
    return divide_rounded(units, pow10(from - to));
}

// Subtracting in unsigned arithmetic gives 2^63 for the lowest int64, where a signed negation
// would overflow.
Magnitude magnitude(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// The signed units of a magnitude; throws beyond 64 bits.
std::int64_t signed_units(Magnitude m, bool negative) {
    // The negative side reaches one further: 2^63 is accepted only with a minus sign.
    if (m > static_cast<Magnitude>(kMax) + (negative ? 1 : 0)) {
        overflow();
    }
    const auto u = static_cast<std::uint64_t>(m);
    return static_cast<std::int64_t>(negative ? 0 - u : u);
}

// num × 10^shift / den rounded half away from zero, as signed units; den > 0.
std::int64_t scaled_quotient(Magnitude num, bool negative, Magnitude den, int shift) {
    if (num == 0) {
        return 0;
    }
    if (shift >= 0) {
        // The table holds nothing past 10^38, and num is at least 1 here, so a larger shift cannot
        // give a result that fits.
        if (shift > kMaxPow10 || __builtin_mul_overflow(num, kPow10[shift], &num)) {
            overflow();
        }
        return signed_units(divide_half_up(num, den), negative);
    }
    // A negative shift multiplies the divisor instead of dividing num first, so one division does
    // all the rounding. 20000 with shift -2 and den 1 becomes 20000 / 100 = 200.
    const int k = -shift;
    Magnitude scaled_den = 0;
    if (k <= kMaxPow10 && !__builtin_mul_overflow(den, kPow10[k], &scaled_den)) {
        return signed_units(divide_half_up(num, scaled_den), negative);
    }
    // den × 10^k beyond 128 bits. Past 10^38 the quotient is below half a unit (num < 2^128).
    if (k > kMaxPow10) {
        return 0;
    }
    // Divided by den, then by 10^k: den's remainder adds less than one to a whole rest, so
    // the rest alone says whether the half is reached.
    const Magnitude q = num / den;
    const Magnitude rest = q % kPow10[k];
    return signed_units(q / kPow10[k] + (rest >= kPow10[k] / 2 ? 1 : 0), negative);
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Integer digits to a signed 64-bit value; false on overflow.
bool digits_to_units(std::string_view digits, bool negative, std::int64_t& out) {
    Wide v = 0;
    for (const char c : digits) {
        v = v * 10 + (c - '0');
        // Stopping here keeps v from overflowing on a long run of digits. One above kMax is let
        // through because it is valid with a minus sign; the test after the loop settles it.
        if (v > static_cast<Wide>(kMax) + 1) {
            return false;
        }
    }
    v = negative ? -v : v;
    if (v < kMin || v > kMax) {
        return false;
    }
    out = static_cast<std::int64_t>(v);
    return true;
}

// A comma goes before a digit when the count left is a multiple of three: "1234567" gets them with
// 6 and 3 digits left, giving "1,234,567". The input must have no sign, or "-123" would become
// "-,123".
std::string group_thousands(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

}  // namespace

Decimal Decimal::from_units(std::int64_t units, int scale) {
    check_scale(scale);
    return Decimal(units, scale);
}

Decimal Decimal::from_double(double value, int scale) {
    check_scale(scale);
    // NaN and infinities have no digits to scale, so they are refused before the conversion.
    if (!std::isfinite(value)) {
        throw DecimalError("Valor no numérico en un importe");
    }
    const detail::SignificantDigits sd = detail::significant_digits(value, 15);
    std::int64_t units = 0;
    if (!digits_to_units(detail::scaled_integer_digits(sd, scale), sd.negative, units)) {
        overflow();
    }
    return Decimal(units, scale);
}

// Collects the digits of both parts in one string and counts those after the point: "1,234.50"
// gives "123450" and scale 2. A number too large for 64 bits gives nullopt rather than an
// exception.
std::optional<Decimal> Decimal::parse(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string digits;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            // A comma is skipped only after a digit, so ",5" stops the loop at once and is refused
            // below.
            digits += text[i];
        } else if (text[i] == ',' && !digits.empty()) {
            continue;
        } else {
            break;
        }
    }
    const bool has_int = !digits.empty();
    int scale = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            digits += text[i];
            ++scale;
        }
    }
    // Refuses leftover characters, text without a digit such as "" or ".", and more than 18
    // fraction digits. "5." passes with scale 0, since it has an integer part.
    if (i != text.size() || (!has_int && scale == 0) || scale > kMaxScale) {
        return std::nullopt;
    }
    std::int64_t units = 0;
    if (!digits_to_units(digits, negative, units)) {
        return std::nullopt;
    }
    return Decimal(units, scale);
}

Decimal Decimal::parse_or_throw(std::string_view text) {
    auto d = parse(text);
    if (!d) {
        throw DecimalError("\"" + std::string(text) + "\" no es un importe válido");
    }
    return *d;
}

// Going from 12.345 to scale 2 divides 12345 by 10 and rounds to 1235, that is 12.35. Growing the
// scale is exact but can exceed 64 bits, which narrow catches.
Decimal Decimal::rescaled(int scale) const {
    check_scale(scale);
    return Decimal(narrow(change_scale(units_, scale_, scale)), scale);
}

// Reading the text rounds once, to the nearest double. Converting the units and then dividing by a
// power of ten could round twice.
double Decimal::to_double() const {
    const std::string text = to_string();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::int64_t Decimal::to_int() const {
    return rescaled(0).units();
}

std::string Decimal::to_string() const {
    std::array<char, kTextChars> buf;
    return std::string(buf.data(), write_text(buf.data()));
}

// The longest text has 19 digits, a sign and a point, 21 characters, so it fits kTextChars. No
// terminator is written.
char* Decimal::write_text(char* out) const {
    // Built from the end: the fraction's digits, the point, the integer's (at least one).
    std::array<char, kTextChars> buf;
    char* const end = buf.data() + buf.size();
    char* p = end;
    std::uint64_t magnitude =
        units_ < 0 ? 0 - static_cast<std::uint64_t>(units_) : static_cast<std::uint64_t>(units_);
    if (scale_ > 0) {
        // Runs exactly scale_ times, even when the number has run out, which supplies the zeros:
        // -5 units at scale 2 give "05", then the point, a 0 and the sign, "-0.05".
        for (int i = 0; i < scale_; ++i) {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        }
        *--p = '.';
    }
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (units_ < 0) {
        *--p = '-';
    }
    return std::copy(p, end, out);
}

// Rounds first, so the sign belongs to the rounded value: -0.004 with two decimals is "0.00",
// without a minus. The number of decimals must be a valid scale, or rescaled throws.
std::string Decimal::format(int decimals, bool grouping) const {
    const std::string plain = rescaled(decimals).to_string();
    if (!grouping) {
        return plain;
    }
    const bool negative = plain.front() == '-';
    // The sign is set aside so that group_thousands counts digits alone, and the fraction is added
    // after it ungrouped.
    const std::string_view body = std::string_view(plain).substr(negative ? 1 : 0);
    const auto point = body.find('.');
    std::string out = negative ? "-" : "";
    out += group_thousands(body.substr(0, point));
    if (point != std::string_view::npos) {
        out += body.substr(point);
    }
    return out;
}

// Neither widening nor the sum can overflow 128 bits: units stay below 10^19 and grow by at most
// 10^18. Only the final narrow can throw.
Decimal operator+(const Decimal& a, const Decimal& b) {
    const int scale = std::max(a.scale_, b.scale_);
    return Decimal(
        narrow(change_scale(a.units_, a.scale_, scale) + change_scale(b.units_, b.scale_, scale)),
        scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    const int scale = std::max(a.scale_, b.scale_);
    return Decimal(
        narrow(change_scale(a.units_, a.scale_, scale) - change_scale(b.units_, b.scale_, scale)),
        scale);
}

Decimal Decimal::operator-() const {
    // Negated in 128 bits because the lowest int64 has no positive counterpart; narrow then throws
    // for it.
    return Decimal(narrow(-static_cast<Wide>(units_)), scale_);
}

// Dividing by one leaves a single rounding: 12.50 × 0.16 at scale 2 is 1250 * 16 = 20000 with
// shift -2, giving 200 units, 2.00.
Decimal Decimal::multiply(const Decimal& a, const Decimal& b, int scale) {
    return multiply_divide({a, b}, Decimal(1, 0), scale);
}

// For 10.00 / 0.4 at scale 1 the shift is 1 + 1 - 2 = 0, so 1000 / 4 = 250 units, 25.0.
Decimal Decimal::divide(const Decimal& a, const Decimal& b, int scale) {
    return multiply_divide({a}, b, scale);
}

Decimal Decimal::multiply_divide(std::initializer_list<Decimal> factors, const Decimal& divisor,
                                 int scale) {
    check_scale(scale);
    if (divisor.units_ == 0) {
        throw DecimalError("División entre cero");
    }
    // factors / divisor at `scale` = product of units × 10^(scale + divisor's scale − the
    // factors' scales) / divisor's units.
    Magnitude product = 1;
    // Overflow is only noted in the loop, because a zero factor further on still makes the result
    // zero. After the first overflow the product is no longer used.
    bool overflowed = false;
    bool negative = divisor.units_ < 0;
    int shift = scale + divisor.scale_;
    for (const Decimal& f : factors) {
        if (f.units_ == 0) {
            return Decimal(0, scale);
        }
        overflowed = overflowed || __builtin_mul_overflow(product, magnitude(f.units_), &product);
        negative = negative != (f.units_ < 0);
        shift -= f.scale_;
    }
    if (overflowed) {
        overflow();
    }
    return Decimal(scaled_quotient(product, negative, magnitude(divisor.units_), shift), scale);
}

// Both sides are compared in 128 bits at the larger scale, without narrowing, so values whose
// widened units exceed 64 bits still compare.
std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    const int scale = std::max(a.scale_, b.scale_);
    const Wide x = change_scale(a.units_, a.scale_, scale);
    const Wide y = change_scale(b.units_, b.scale_, scale);
    return x < y ? std::strong_ordering::less
                 : (x > y ? std::strong_ordering::greater : std::strong_ordering::equal);
}

// Comparing the fields would tell 125 at scale 1 from 1250 at scale 2, though both are 12.5.
bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == 0;
}

}  // namespace velmor::text
