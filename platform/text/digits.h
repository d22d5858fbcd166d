#pragma once
// Decimal digits of a double, shared by the number texts and Decimal (internal to velmor_text).
#include <string>

namespace velmor::text::detail {

// value = (negative ? -1 : 1) * d1.d2d3... * 10^exponent; digits has no trailing zeros and is
// empty for zero.
struct SignificantDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The double rounded to `precision` significant digits (the value must be finite).
SignificantDigits significant_digits(double value, int precision);

// Digits of |value| * 10^decimals rounded half away from zero to an integer, without leading
// zeros ("0" for zero).
std::string scaled_integer_digits(const SignificantDigits& value, int decimals);

}  // namespace velmor::text::detail
