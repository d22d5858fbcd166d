/*
 * Converts texts between their plain form and the forms sent on the wire. The name functions rely
 * on the code page conversions and are meant to be used as a pair. The two escaping functions copy
 * byte by byte, so UTF-8 sequences pass through whole.
 */
#include "messages/documents/text_forms.h"

#include "platform/text/codepage.h"

namespace velmor::documents {

std::string encode_two_step(std::string_view name) {
    // Each byte becomes a character of its own: ñ, bytes C3 B1, turns into two characters.
    return text::cp1252_to_utf8(name);
}

std::string decode_two_step(std::string_view text) {
    // Going through UTF-32 replaces malformed sequences instead of passing their bytes on.
    return text::utf32_to_utf8(text::utf8_to_utf32(text::utf8_to_cp1252(text)));
}

std::string escape_order_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
            // The slash is escaped here but not in json_quote.
            case '/':
            case '\\':
                out += '\\';
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string json_quote(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : utf8) {
        // Where char is signed, bytes from 0x80 would be negative and pass the test below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    // High half first: 0x1f gives 1, then f.
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace velmor::documents
