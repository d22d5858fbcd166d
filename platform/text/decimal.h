#pragma once
// Exact decimal for money and quantities: a 64-bit integer scaled by 10^scale.
// Arithmetic uses 128-bit intermediates; rounding is half away from zero.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor::text {

class DecimalError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Decimal {
  public:
    static constexpr int kMaxScale = 18;

    constexpr Decimal() = default;
    // value = units / 10^scale.
    static Decimal from_units(std::int64_t units, int scale);
    static Decimal from_int(std::int64_t value) { return from_units(value, 0); }
    // Nearest decimal at the given scale (half away from zero). For ratios and for values
    // that arrive as doubles; stored amounts should not pass through a double.
    static Decimal from_double(double value, int scale);
    // Exact reading of "-1234.5678", "12", ".5", "1,234.50" (grouping ","); blanks trimmed.
    // The scale is the number of fraction digits written. nullopt when not a number.
    static std::optional<Decimal> parse(std::string_view text);
    // As parse, but throws DecimalError with a clear message.
    static Decimal parse_or_throw(std::string_view text);

    std::int64_t units() const { return units_; }
    int scale() const { return scale_; }

    // The same value at another scale, rounded half away from zero when the scale shrinks.
    // Throws DecimalError on overflow.
    Decimal rescaled(int scale) const;
    double to_double() const;
    // Rounded to an integer, half away from zero.
    std::int64_t to_int() const;

    // Plain text with exactly scale() fraction digits: "12.50", "-0.05", "3".
    std::string to_string() const;
    // The same text written at out, which has room for kTextChars; returns its end.
    static constexpr std::size_t kTextChars = 22;
    char* write_text(char* out) const;
    // Text with a given number of decimals, optionally grouping thousands with ",".
    std::string format(int decimals, bool grouping = false) const;

    bool is_zero() const { return units_ == 0; }
    bool is_negative() const { return units_ < 0; }

    // Results take the larger scale of the operands; overflow throws DecimalError.
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    Decimal operator-() const;
    Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
    Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
    // Product rounded to the given scale.
    static Decimal multiply(const Decimal& a, const Decimal& b, int scale);
    // Quotient rounded to the given scale; division by zero throws DecimalError.
    static Decimal divide(const Decimal& a, const Decimal& b, int scale);
    // The product of the factors over the divisor, rounded once to the given scale. The
    // intermediate is 128-bit, so only a result beyond 64 bits (or a product beyond 128)
    // overflows; a zero factor gives zero. Division by zero throws DecimalError.
    static Decimal multiply_divide(std::initializer_list<Decimal> factors, const Decimal& divisor,
                                   int scale);

    // Compares values, whatever their scales ("12.5" == "12.50").
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b);

  private:
    constexpr Decimal(std::int64_t units, int scale) : units_(units), scale_(scale) {}
    std::int64_t units_ = 0;
    int scale_ = 0;
};

}  // namespace velmor::text
