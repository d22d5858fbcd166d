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

__extension__ typedef __int128 Wide;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

Wide pow10(int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

void check_scale(int scale) {
    if (scale < 0 || scale > Decimal::kMaxScale) {
        throw DecimalError("Escala decimal fuera de rango: " + format_int(scale));
    }
}

std::int64_t narrow(Wide v) {
    if (v < kMin || v > kMax) {
        throw DecimalError("Desbordamiento aritmético en un importe");
    }
    return static_cast<std::int64_t>(v);
}

// num / den rounded half away from zero; den > 0.
Wide divide_rounded(Wide num, Wide den) {
    const bool negative = num < 0;
    const Wide a = negative ? -num : num;
    Wide q = a / den;
    const Wide r = a % den;
    if (r >= den - r) {
        ++q;
    }
    return negative ? -q : q;
}

// units * 10^(to - from), rounded when the scale shrinks; checked against overflow.
Wide change_scale(Wide units, int from, int to) {
    if (to >= from) {
        const Wide factor = pow10(to - from);
        const Wide limit = (static_cast<Wide>(1) << 126) / factor;
        if (units > limit || units < -limit) {
            throw DecimalError("Desbordamiento aritmético en un importe");
        }
        return units * factor;
    }
    return divide_rounded(units, pow10(from - to));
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
    if (!std::isfinite(value)) {
        throw DecimalError("Valor no numérico en un importe");
    }
    const detail::SignificantDigits sd = detail::significant_digits(value, 15);
    std::int64_t units = 0;
    if (!digits_to_units(detail::scaled_integer_digits(sd, scale), sd.negative, units)) {
        throw DecimalError("Desbordamiento aritmético en un importe");
    }
    return Decimal(units, scale);
}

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

Decimal Decimal::rescaled(int scale) const {
    check_scale(scale);
    return Decimal(narrow(change_scale(units_, scale_, scale)), scale);
}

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

char* Decimal::write_text(char* out) const {
    // Built from the end: the fraction's digits, the point, the integer's (at least one).
    std::array<char, kTextChars> buf;
    char* const end = buf.data() + buf.size();
    char* p = end;
    std::uint64_t magnitude =
        units_ < 0 ? 0 - static_cast<std::uint64_t>(units_) : static_cast<std::uint64_t>(units_);
    if (scale_ > 0) {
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

std::string Decimal::format(int decimals, bool grouping) const {
    const std::string plain = rescaled(decimals).to_string();
    if (!grouping) {
        return plain;
    }
    const bool negative = plain.front() == '-';
    const std::string_view body = std::string_view(plain).substr(negative ? 1 : 0);
    const auto point = body.find('.');
    std::string out = negative ? "-" : "";
    out += group_thousands(body.substr(0, point));
    if (point != std::string_view::npos) {
        out += body.substr(point);
    }
    return out;
}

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
    return Decimal(narrow(-static_cast<Wide>(units_)), scale_);
}

Decimal Decimal::multiply(const Decimal& a, const Decimal& b, int scale) {
    check_scale(scale);
    const Wide product = static_cast<Wide>(a.units_) * b.units_;
    return Decimal(narrow(change_scale(product, a.scale_ + b.scale_, scale)), scale);
}

Decimal Decimal::divide(const Decimal& a, const Decimal& b, int scale) {
    check_scale(scale);
    if (b.units_ == 0) {
        throw DecimalError("División entre cero");
    }
    // a/b at `scale` = a.units * 10^(scale + b.scale - a.scale) / b.units.
    const int shift = scale + b.scale_ - a.scale_;
    const bool negative = (a.units_ < 0) != (b.units_ < 0);
    Wide num = a.units_ < 0 ? -static_cast<Wide>(a.units_) : static_cast<Wide>(a.units_);
    Wide den = b.units_ < 0 ? -static_cast<Wide>(b.units_) : static_cast<Wide>(b.units_);
    if (shift < 0) {
        den *= pow10(-shift);
    }
    Wide q = num / den;
    Wide r = num % den;
    const Wide limit = static_cast<Wide>(kMax) + 1;
    for (int i = 0; i < shift; ++i) {
        if (q > limit) {
            throw DecimalError("Desbordamiento aritmético en un importe");
        }
        r *= 10;
        q = q * 10 + r / den;
        r %= den;
    }
    if (r >= den - r) {
        ++q;
    }
    return Decimal(narrow(negative ? -q : q), scale);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    const int scale = std::max(a.scale_, b.scale_);
    const Wide x = change_scale(a.units_, a.scale_, scale);
    const Wide y = change_scale(b.units_, b.scale_, scale);
    return x < y ? std::strong_ordering::less
                 : (x > y ? std::strong_ordering::greater : std::strong_ordering::equal);
}

bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == 0;
}

}  // namespace velmor::text
