#pragma once
// Conversions between the program's UTF-8 strings and the 8-bit texts of its edges.
#include <string>
#include <string_view>

namespace velmor::text {

// Windows-1252 bytes to UTF-8. Every byte maps to one character; the five bytes that
// Windows-1252 leaves undefined map to U+0081, U+008D, U+008F, U+0090 and U+009D.
std::string cp1252_to_utf8(std::string_view bytes);
// The same conversion appended to out, or made in the text's own buffer (which grows only by
// the second and third bytes of the characters outside ASCII).
void append_cp1252_as_utf8(std::string& out, std::string_view bytes);
void cp1252_to_utf8_in_place(std::string& text);

// UTF-8 to Windows-1252 bytes, the inverse of cp1252_to_utf8. A character the code page
// cannot hold becomes "?". Malformed UTF-8 sequences become "?" too.
std::string utf8_to_cp1252(std::string_view utf8);

// UTF-8 to ISO-8859-1 bytes; characters above U+00FF become "?".
std::string utf8_to_latin1(std::string_view utf8);

// UTF-8 to ISO-8859-1 bytes for XML text: characters above U+00FF become character
// references ("&#8364;"), so nothing is lost.
std::string utf8_to_latin1_references(std::string_view utf8);

// ISO-8859-1 bytes to UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// Decodes UTF-8 to code points; malformed sequences give U+FFFD. Used by writers that must
// inspect characters (XML escaping, character references).
std::u32string utf8_to_utf32(std::string_view utf8);
std::string utf32_to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t cp);
// The first n characters of a UTF-8 text (a character is its lead byte and what follows it).
std::string utf8_prefix(std::string_view utf8, std::size_t n);

}  // namespace velmor::text
