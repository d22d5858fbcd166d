/*
 * Splits a finite double into decimal digits and an exponent, then scales and rounds those digits
 * as text. Because scaled_integer_digits works on the digits from significant_digits, its rounding
 * sees decimal digits and not the binary fraction. It ignores the sign, which the caller applies.
 */
#include "platform/text/digits.h"

#include <array>
#include <charconv>
#include <cmath>

namespace velmor::text::detail {

SignificantDigits significant_digits(double value, int precision) {
    SignificantDigits out;
    if (value == 0.0 || !std::isfinite(value)) {
        return out;
    }
    out.negative = value < 0;
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                   std::chars_format::scientific, precision - 1);
    const std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    const auto e_pos = text.find('e');
    for (const char c : text.substr(0, e_pos)) {
        if (c != '.') {
            out.digits.push_back(c);
        }
    }
    const std::string_view exp_text = text.substr(e_pos + 1);
    const bool exp_negative = exp_text.front() == '-';
    int exponent = 0;
    std::from_chars(exp_text.data() + 1, exp_text.data() + exp_text.size(), exponent);
    out.exponent = exp_negative ? -exponent : exponent;
    while (!out.digits.empty() && out.digits.back() == '0') {
        out.digits.pop_back();
    }
    return out;
}

std::string scaled_integer_digits(const SignificantDigits& value, int decimals) {
    if (value.digits.empty()) {
        return "0";
    }
    // Count of digits left of the scaled decimal point. For 12.5 (digits 125, exponent 1) with 0
    // decimals it is 2, so 12 is kept and the next digit, 5, rounds it to 13.
    const long kept = static_cast<long>(value.exponent) + decimals + 1;
    if (kept <= 0) {
        return (kept == 0 && value.digits.front() >= '5') ? "1" : "0";
    }
    const auto n = static_cast<std::size_t>(kept);
    std::string out = value.digits.substr(0, n);
    if (out.size() < n) {
        out.append(n - out.size(), '0');
    }
    if (value.digits.size() > n && value.digits[n] >= '5') {
        std::size_t i = out.size();
        // The carry runs left through nines: 999 becomes 000 with i at 0, and the inserted 1 makes
        // 1000.
        while (i > 0 && out[i - 1] == '9') {
            out[--i] = '0';
        }
        if (i == 0) {
            out.insert(out.begin(), '1');
        } else {
            ++out[i - 1];
        }
    }
    const auto first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

}  // namespace velmor::text::detail
