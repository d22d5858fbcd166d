#pragma once
// Locale-free number texts: the only place where numbers become text and back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor::text {

// Failure of a value conversion, carrying the exact message the callers quote, for example
// "Could not convert variant of type (Null) into type (Integer)".
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Could not convert variant of type (<from>) into type (<to>)".
ConversionError conversion_error(std::string_view from, std::string_view to);
// "Overflow while converting variant of type (<from>) into type (<to>)".
ConversionError overflow_error(std::string_view from, std::string_view to);

// General form, at most 15 significant digits, shortest: "0.3" for 0.1+0.2, "100",
// "0.0001", "1E-5", "1E15", "1.5E20", "-2.75"; never "-0".
std::string format_general(double value);

// General form of the C library with at most 16 significant digits ("%.16G" style, point as
// separator, no trailing zeros): the "r8" notation of data packets.
std::string format_r8(double value);

// Decimal digits with "-" when negative, no grouping.
std::string format_int(std::int64_t value);

// format_r8 and format_int written at out, which has room for kR8Chars / kIntChars; they
// return the end of what they wrote.
inline constexpr std::size_t kR8Chars = 24;
inline constexpr std::size_t kIntChars = 20;
char* write_r8(char* out, double value);
char* write_int(char* out, std::int64_t value);

// Fixed patterns: "##0.000000", "##0.00000", "0.00", "#,##0.00", "##.00", "#,##0".
// Rounds half away from zero at the pattern's decimals. "#,##0" groups thousands with ",".
// "##.00" writes no integer digit when the integer part is zero (".50").
std::string format_pattern(double value, std::string_view pattern);

// Reading an integer text of a document (empty text -> ConversionError Null/Integer;
// blanks trimmed, sign, "," grouping and a fraction rounded half to even accepted; integer
// literals including "$1F"/"0x1F" hexadecimal; "true"/"false" words -> 1/0; otherwise
// ConversionError OleStr/Boolean; outside 32-bit -> overflow_error OleStr/Integer).
std::int32_t parse_document_int(std::string_view text);

// Reading a floating-point text of a document (empty -> Null/Double; not a number ->
// OleStr/Double). Blanks, sign, "," grouping, "." separator and an exponent are accepted.
double parse_document_float(std::string_view text);

// Strict readers for settings and parameters: the whole text (after trimming blanks) must be
// a decimal integer / number; nullopt otherwise.
std::optional<std::int64_t> parse_int(std::string_view text);
std::optional<double> parse_double(std::string_view text);

}  // namespace velmor::text
