/*
 * Converts bytes to base64 and back, three bytes to four characters, through a 24-bit group.
 * Decoding uses a reverse table built at compile time and runs in the text's own buffer;
 * base64_decode only makes the copy for it. Malformed text gives an empty result, the same as
 * empty input.
 */
#include "platform/text/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmor::text {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotBase64 = -1;

constexpr std::array<int, 256> decode_table() {
    std::array<int, 256> t{};
    t.fill(kNotBase64);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    return t;
}
constexpr auto kDecode = decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group <<= 8;
            if (k < n) {
                group |= static_cast<unsigned char>(bytes[i + k]);
            }
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n bytes fill n + 1 characters and the rest is "=": "Ma" gives "TWE=".
            out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

std::string base64_decode(std::string_view text) {
    std::string bytes(text);
    base64_decode_in_place(bytes);
    return bytes;
}

void base64_decode_in_place(std::string& text) {
    // Line breaks out first; then each group of four characters becomes three bytes written
    // behind the group being read.
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    if (text.size() % 4 != 0) {
        text.clear();
        return;
    }
    std::size_t pad = 0;
    // Only the last two characters may be padding; an "=" anywhere else is not in the table and
    // makes the text invalid.
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') {
        ++pad;
    }
    const std::size_t size = text.size();
    std::size_t out = 0;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Padding counts as zero bits, so the last group is complete too.
        const int v = i + pad < size ? kDecode[static_cast<unsigned char>(text[i])] : 0;
        if (v == kNotBase64) {
            text.clear();
            return;
        }
        group = group << 6 | static_cast<std::uint32_t>(v);
        if (i % 4 == 3) {
            text[out++] = static_cast<char>(group >> 16 & 0xFF);
            text[out++] = static_cast<char>(group >> 8 & 0xFF);
            text[out++] = static_cast<char>(group & 0xFF);
            group = 0;
        }
    }
    // Drops the bytes that came from padding: "TWE=" decodes to three bytes, of which "Ma" stays.
    text.resize(out - pad);
}

}  // namespace velmor::text
