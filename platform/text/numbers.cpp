/*
 * Converts numbers to text and back without consulting the locale. Writing takes two paths:
 * format_general and format_pattern round to 15 digits through the detail helpers, while write_r8
 * lays out 16 digits itself, trying cheaper forms first. Regional and floating-point texts go
 * through scan_number, which checks the syntax and collects digits, and then regional_int or
 * to_double makes the value; parse_int and hex_literal use from_chars directly. The parse_document
 * functions throw ConversionError on failure, while parse_int and parse_double return nullopt.
 */
#include "platform/text/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text/digits.h"

namespace velmor::text {
namespace {

using detail::SignificantDigits;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string special_text(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    return value < 0 ? "-INF" : "INF";
}

// Positional text of the digits: "12.5", "0.0001", "100".
std::string positional(const SignificantDigits& sd) {
    std::string out = sd.negative ? "-" : "";
    const std::string& d = sd.digits;
    if (sd.exponent < 0) {
        out += "0.";
        // The exponent counts the zeros: 0.0001 is digit 1 with exponent -4, so three zeros follow
        // the point.
        out.append(static_cast<std::size_t>(-sd.exponent - 1), '0');
        out += d;
        return out;
    }
    const auto int_len = static_cast<std::size_t>(sd.exponent) + 1;
    if (d.size() <= int_len) {
        out += d;
        out.append(int_len - d.size(), '0');
    } else {
        out += d.substr(0, int_len);
        out += '.';
        out += d.substr(int_len);
    }
    return out;
}

// Mantissa and exponent: "1.5E20", "1E-5".
std::string exponential(const SignificantDigits& sd) {
    std::string out = sd.negative ? "-" : "";
    out += sd.digits.front();
    if (sd.digits.size() > 1) {
        out += '.';
        out += sd.digits.substr(1);
    }
    out += 'E';
    out += format_int(sd.exponent);
    return out;
}

struct ScannedNumber {
    bool negative = false;
    std::string int_digits;
    std::string frac_digits;
    int exponent = 0;
};

// Reads [blanks][sign]digits[,digits...][.digits][E[sign]digits][blanks]; "," only with
// grouping, the exponent only with allow_exponent.
std::optional<ScannedNumber> scan_number(std::string_view text, bool grouping,
                                         bool allow_exponent) {
    text = trim_blanks(text);
    ScannedNumber n;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        n.negative = text[i] == '-';
        ++i;
    }
    for (; i < text.size(); ++i) {
        if (is_digit(text[i])) {
            n.int_digits.push_back(text[i]);
        } else if (grouping && text[i] == ',' && !n.int_digits.empty()) {
            // Group sizes are not checked, only that a digit came first: 1,2,3 reads as 123, and
            // ,123 is refused.
            continue;
        } else {
            break;
        }
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && is_digit(text[i]); ++i) {
            n.frac_digits.push_back(text[i]);
        }
    }
    if (n.int_digits.empty() && n.frac_digits.empty()) {
        return std::nullopt;
    }
    if (allow_exponent && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        const std::size_t start = i;
        long exponent = 0;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            // The value stops growing once it reaches 100000, so it is at most 999999 and fits an
            // int. The loop still consumes further digits, so that the check for the end of the
            // text passes.
            if (exponent < 100000) {
                exponent = exponent * 10 + (text[i] - '0');
            }
        }
        if (i == start) {
            return std::nullopt;
        }
        n.exponent = static_cast<int>(exp_negative ? -exponent : exponent);
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return n;
}

enum class DoubleResult { ok, invalid, overflow };

DoubleResult to_double(const ScannedNumber& n, double& out) {
    // Rebuilds the number for from_chars without sign or grouping: -1,234.5E3 becomes 1234.5e3,
    // and the sign is applied at the end.
    std::string clean = n.int_digits.empty() ? "0" : n.int_digits;
    if (!n.frac_digits.empty()) {
        clean += '.';
        clean += n.frac_digits;
    }
    clean += 'e';
    clean += format_int(n.exponent);
    double value = 0;
    const auto res = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small gives zero; too large is an overflow.
        const auto first = clean.find_first_not_of("0.");
        // clean has an exponent part, so with a mantissa of zeros only the search stops at its e.
        const bool all_zero = first == std::string::npos || clean[first] == 'e';
        const auto lead = n.int_digits.find_first_not_of('0');
        const long magnitude = lead != std::string::npos
                                   ? static_cast<long>(n.int_digits.size() - lead) + n.exponent
                                   : n.exponent;
        if (all_zero || magnitude < 0) {
            out = n.negative ? -0.0 : 0.0;
            return DoubleResult::ok;
        }
        return DoubleResult::overflow;
    }
    if (res.ec != std::errc() || res.ptr != clean.data() + clean.size()) {
        return DoubleResult::invalid;
    }
    out = n.negative ? -value : value;
    return DoubleResult::ok;
}

// Integer of a regional number text, the fraction rounded half to even. nullopt when no
// number; sets overflow when outside 32 bits.
std::optional<std::int32_t> regional_int(std::string_view text, bool& overflow) {
    const auto n = scan_number(text, true, false);
    if (!n) {
        return std::nullopt;
    }
    const auto lead = n->int_digits.find_first_not_of('0');
    const std::string digits = lead == std::string::npos ? "" : n->int_digits.substr(lead);
    // Leading zeros are gone by now, so more than ten digits cannot fit 32 bits. The limit also
    // keeps the 64-bit sum below from overflowing.
    if (digits.size() > 10) {
        overflow = true;
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    const std::string& f = n->frac_digits;
    if (!f.empty() && f[0] >= '5') {
        // Rounds the magnitude before the sign is applied: 2.5 stays 2, 3.5 becomes 4, 2.51
        // becomes 3 and -2.5 becomes -2.
        const bool beyond_half = f[0] > '5' || f.find_first_not_of('0', 1) != std::string::npos;
        if (beyond_half || value % 2 == 1) {
            ++value;
        }
    }
    if (n->negative) {
        value = -value;
    }
    // Checked after rounding, because a fraction can cross the limit: 2147483647.5 rounds to
    // 2147483648 and overflows, while -2147483648.5 rounds to the even -2147483648 and fits.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        overflow = true;
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// "$1F", "0x1F", "-$1F".
std::optional<std::int32_t> hex_literal(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.starts_with('$')) {
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    } else {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars reads a minus of its own, so a second sign as in $-1F has to be refused here. The
    // test for empty text comes before front(), which needs a character.
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size() ||
        text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    // Hexadecimal is taken as a magnitude, not as a bit pattern: $FFFFFFFF is 4294967295, out of
    // range, and gives nullopt rather than -1.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// Folds only the letters of a, so b must be given in lower case.
bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) {
            return false;
        }
    }
    return true;
}

// The 16-digit form of a value that lies well within half a unit of its 16th digit from a
// decimal m / 10^k of few places (k <= 8): then that decimal is the form, written positionally.
// nullptr when the value is no such decimal, or too near the edge to tell.
char* write_short_decimal(char* out, double value) {
    const double a = std::fabs(value);
    // Within these limits the 16-digit form is positional, so no exponent has to be written here.
    // The negated test also turns NaN away.
    if (!(a >= 1e-4 && a < 1e15)) {
        return nullptr;
    }
    double scale = 1;
    for (int k = 0; k <= 8; ++k, scale *= 10) {
        // scale is a power of ten up to 10^8, which a double holds exactly, so the only rounding
        // before this call is in the product. The result is the candidate integer.
        const double m = std::nearbyint(a * scale);
        if (m >= 1e16) {
            return nullptr;
        }
        // No digit has reached the integer side yet: 0.002 gives m = 0 until k = 3.
        if (m < 1) {
            continue;
        }
        // m has d digits; the 16th digit's unit is 10^(d-16) in m's terms, 10^(d-17) when m is
        // a power of ten the value lies under. The bound keeps a margin below half of it.
        auto units = static_cast<std::uint64_t>(m);
        int d = 1;
        double power = 1;  // 10^(d-1)
        while (power * 10 <= m) {
            power *= 10;
            ++d;
        }
        // fma rounds once, after the subtraction, so the rounding of a * scale cannot hide the
        // distance to m.
        const double error = std::fma(a, scale, -m);
        const bool under_power = m == power && error < 0;
        // For 0.1 at k = 1, m is 1 and the error about 5.6e-17, under the bound of 4e-16. For 0.1
        // + 0.2, m is 3 and the error about 4.4e-16, so it is left to the longer path in write_r8.
        const double bound = 0.4 * power * (under_power ? 1e-16 : 1e-15);
        if (std::fabs(error) >= bound) {
            continue;
        }
        int places = k;
        while (places > 0 && units % 10 == 0) {
            units /= 10;
            --places;
        }
        std::array<char, 20> digits;
        const auto count = static_cast<int>(
            std::to_chars(digits.data(), digits.data() + digits.size(), units).ptr - digits.data());
        char* p = out;
        if (value < 0) {
            *p++ = '-';
        }
        // No integer digits: 0.0025 has units 25 and places 4, so two zeros go between the point
        // and the digits.
        if (places >= count) {
            *p++ = '0';
            *p++ = '.';
            p = std::fill_n(p, places - count, '0');
            return std::copy_n(digits.data(), count, p);
        }
        p = std::copy_n(digits.data(), count - places, p);
        if (places > 0) {
            *p++ = '.';
            p = std::copy_n(digits.data() + count - places, places, p);
        }
        return p;
    }
    return nullptr;
}

}  // namespace

ConversionError conversion_error(std::string_view from, std::string_view to) {
    std::string msg = "Could not convert variant of type (";
    msg += from;
    msg += ") into type (";
    msg += to;
    msg += ")";
    return ConversionError(msg);
}

ConversionError overflow_error(std::string_view from, std::string_view to) {
    std::string msg = "Overflow while converting variant of type (";
    msg += from;
    msg += ") into type (";
    msg += to;
    msg += ")";
    return ConversionError(msg);
}

std::string format_general(double value) {
    if (!std::isfinite(value)) {
        return special_text(value);
    }
    const SignificantDigits sd = detail::significant_digits(value, 15);
    // Empty for both zeros, so negative zero also gives 0 without a sign.
    if (sd.digits.empty()) {
        return "0";
    }
    // Uses the exponent after rounding: 999999999999999.875 rounds to 1E15 at 15 digits and so
    // takes the exponential form.
    if (sd.exponent >= -4 && sd.exponent < 15) {
        return positional(sd);
    }
    return exponential(sd);
}

std::string format_r8(double value) {
    std::array<char, kR8Chars> buf;
    return std::string(buf.data(), write_r8(buf.data(), value));
}

std::string format_int(std::int64_t value) {
    std::array<char, kIntChars> buf;
    return std::string(buf.data(), write_int(buf.data(), value));
}

char* write_int(char* out, std::int64_t value) {
    // The 20 characters are exactly enough for -9223372036854775808, the longest int64 text.
    return std::to_chars(out, out + kIntChars, value).ptr;
}

char* write_r8(char* out, double value) {
    if (!std::isfinite(value)) {
        const std::string text = special_text(value);
        return std::copy(text.begin(), text.end(), out);
    }
    // An integer of at most 16 digits is its own 16-digit form.
    if (std::fabs(value) < 1e16 && value == std::trunc(value)) {
        return write_int(out, static_cast<std::int64_t>(value));
    }
    if (char* end = write_short_decimal(out, value)) {
        return end;
    }
    // "d.ddddddddddddddde+XX": the 16 significant digits and the exponent.
    std::array<char, 32> sci;
    // Fifteen places fix the layout that the indexes below rely on: a digit at 0, the point at 1,
    // digits from 2 to 16, e at 17, the exponent sign at 18 and its digits from 19.
    const auto res = std::to_chars(sci.data(), sci.data() + sci.size(), std::fabs(value),
                                   std::chars_format::scientific, 15);
    std::array<char, 16> digits;
    digits[0] = sci[0];
    std::copy_n(sci.data() + 2, 15, digits.data() + 1);
    std::size_t count = digits.size();
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    int exponent = 0;
    // from_chars does not take a plus sign, so it starts after the sign, which is read from
    // sci[18].
    std::from_chars(sci.data() + 19, res.ptr, exponent);
    if (sci[18] == '-') {
        exponent = -exponent;
    }

    char* p = out;
    if (value < 0) {
        *p++ = '-';
    }
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            *p++ = '0';
            *p++ = '.';
            p = std::fill_n(p, -exponent - 1, '0');
            return std::copy_n(digits.data(), count, p);
        }
        const auto int_len = static_cast<std::size_t>(exponent) + 1;
        if (count <= int_len) {
            p = std::copy_n(digits.data(), count, p);
            return std::fill_n(p, int_len - count, '0');
        }
        p = std::copy_n(digits.data(), int_len, p);
        *p++ = '.';
        return std::copy_n(digits.data() + int_len, count - int_len, p);
    }
    *p++ = digits[0];
    if (count > 1) {
        *p++ = '.';
        p = std::copy_n(digits.data() + 1, count - 1, p);
    }
    *p++ = 'E';
    *p++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    // At least two exponent digits: 0.00001 gives 1E-05 here and 1E-5 from format_general.
    if (magnitude < 10) {
        *p++ = '0';
    }
    return std::to_chars(p, out + kR8Chars, magnitude).ptr;
}

std::string format_pattern(double value, std::string_view pattern) {
    const auto point = pattern.find('.');
    const std::string_view int_pattern = pattern.substr(0, point);
    const std::string_view frac_pattern =
        point == std::string_view::npos ? std::string_view{} : pattern.substr(point + 1);
    // # and , may stand only before the point, and a second point falls into frac_pattern, where
    // it is refused too.
    if (pattern.find_first_not_of("#0,.") != std::string_view::npos ||
        frac_pattern.find_first_not_of('0') != std::string_view::npos) {
        throw std::invalid_argument("unsupported number pattern: " + std::string(pattern));
    }
    if (!std::isfinite(value)) {
        return special_text(value);
    }
    const bool grouping = int_pattern.find(',') != std::string_view::npos;
    std::size_t min_int = 0;
    for (const char c : int_pattern) {
        min_int += c == '0' ? 1 : 0;
    }
    const std::size_t decimals = frac_pattern.size();

    // Rounding to 15 digits first hides the binary error: 1.005 is stored slightly low, yet its
    // digits are 1005, and with two decimals the 5 rounds it to 1.01.
    const SignificantDigits sd = detail::significant_digits(value, 15);
    std::string digits = detail::scaled_integer_digits(sd, static_cast<int>(decimals));
    // A value that rounds to zero loses its sign: -0.001 under 0.00 gives 0.00.
    const bool negative = sd.negative && digits != "0";
    // Makes room for the fraction and the required integer digits: 0.05 under 0.00 has digits 5,
    // padded to 005, which splits into 0 and 05.
    if (digits.size() < decimals + min_int) {
        digits.insert(0, decimals + min_int - digits.size(), '0');
    }
    if (digits.size() < decimals) {
        digits.insert(0, decimals - digits.size(), '0');
    }
    std::string int_part = digits.substr(0, digits.size() - decimals);
    const auto lead = int_part.find_first_not_of('0');
    // 0.5 under ##.00 has no integer digits and min_int 0, so keep is 0 and the text is .50.
    const std::size_t keep =
        std::max(min_int, lead == std::string::npos ? 0 : int_part.size() - lead);
    int_part = int_part.substr(int_part.size() - keep);

    std::string out = negative ? "-" : "";
    if (grouping) {
        for (std::size_t i = 0; i < int_part.size(); ++i) {
            // Counts from the right: in 1234567 six and then three digits remain at the commas,
            // giving 1,234,567.
            if (i > 0 && (int_part.size() - i) % 3 == 0) {
                out += ',';
            }
            out += int_part[i];
        }
    } else {
        out += int_part;
    }
    if (decimals > 0) {
        out += '.';
        out += digits.substr(digits.size() - decimals);
    }
    return out;
}

std::int32_t parse_document_int(std::string_view text) {
    if (text.empty()) {
        throw conversion_error("Null", "Integer");
    }
    bool overflow = false;
    if (const auto v = regional_int(text, overflow)) {
        return *v;
    }
    // Tested before the other readings, so that a number too large is reported as an overflow and
    // not as a failed conversion.
    if (overflow) {
        throw overflow_error("OleStr", "Integer");
    }
    if (const auto v = hex_literal(text)) {
        return *v;
    }
    const std::string_view word = trim_blanks(text);
    if (equals_ignore_case(word, "true")) {
        return 1;
    }
    if (equals_ignore_case(word, "false")) {
        return 0;
    }
    // Blank text also ends here, since only a text of length zero counts as Null.
    throw conversion_error("OleStr", "Boolean");
}

double parse_document_float(std::string_view text) {
    if (text.empty()) {
        throw conversion_error("Null", "Double");
    }
    const auto n = scan_number(text, true, true);
    double value = 0;
    const DoubleResult r = n ? to_double(*n, value) : DoubleResult::invalid;
    if (r == DoubleResult::overflow) {
        throw overflow_error("OleStr", "Double");
    }
    if (r == DoubleResult::invalid) {
        throw conversion_error("OleStr", "Double");
    }
    return value;
}

std::optional<std::int64_t> parse_int(std::string_view text) {
    text = trim_blanks(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // from_chars accepts a minus itself, so without this check +-5 would read as -5.
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parse_double(std::string_view text) {
    // Grouping is off, so 1,234 is refused here although parse_document_float reads it as 1234.
    const auto n = scan_number(text, false, true);
    double value = 0;
    if (!n || to_double(*n, value) != DoubleResult::ok) {
        return std::nullopt;
    }
    return value;
}

}  // namespace velmor::text
