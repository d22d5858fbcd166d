#pragma once
// Base64 of bytes: the standard alphabet with "=" padding, no line breaks.
#include <string>
#include <string_view>

namespace velmor::text {

std::string base64_encode(std::string_view bytes);
// The bytes of a base64 text; CR and LF are ignored. Empty when the text is not base64.
std::string base64_decode(std::string_view text);
// The same decoding in the text's own buffer (the bytes are never longer than the text): text
// becomes its bytes, or empty when it is not base64.
void base64_decode_in_place(std::string& text);

}  // namespace velmor::text
