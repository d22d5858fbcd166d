#pragma once
// Text forms that some values take on the wire: in a document's element, or in a request body.
#include <string>
#include <string_view>

namespace velmor::documents {

// The "two-step" form of a name: its UTF-8 bytes read as Windows-1252 characters, one per byte.
std::string encode_two_step(std::string_view name);
// Back: the characters as Windows-1252 bytes, read as UTF-8 (malformed sequences give U+FFFD).
std::string decode_two_step(std::string_view text);

// Escapes of the order remark and line note: backspace, tab, line feed, form feed and carriage
// return as \b \t \n \f \r; a backslash before each double quotation mark, slash and backslash.
std::string escape_order_text(std::string_view text);

// A UTF-8 text as a JSON string literal, quotes included: the quotation mark and backslash
// escaped, \b \f \n \r \t, the other bytes below 0x20 as \u00xx; every other byte as it is.
std::string json_quote(std::string_view utf8);

}  // namespace velmor::documents
