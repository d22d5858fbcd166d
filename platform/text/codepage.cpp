/*
 * Converts text between UTF-8, UTF-32 and the 8-bit code pages 1252 and Latin-1. Reading UTF-8
 * goes through next_code_point, which marks malformed input with kInvalid so that each caller
 * picks its own substitute; writing goes through encode or append_utf8. From code page 1252 a
 * table of 256 ready sequences is used, and kHigh serves both directions. Malformed input does not
 * throw: it becomes a replacement, or false from is_valid_utf8.
 */
#include "platform/text/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace velmor::text {
namespace {

// Characters of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Lies above 0x10FFFF, so no decoded character can be mistaken for it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Three bytes are enough for code points below 0x10000, the only ones encode is given.
struct Utf8Seq {
    std::array<char, 3> bytes{};
    std::uint8_t size = 0;
};

// Requires cp below 0x10000; append_utf8 writes larger ones itself. The euro sign 0x20AC takes the
// last branch and gives E2 82 AC.
Utf8Seq encode(char32_t cp) {
    Utf8Seq s;
    if (cp < 0x80) {
        s.bytes[0] = static_cast<char>(cp);
        s.size = 1;
    } else if (cp < 0x800) {
        s.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        s.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        s.size = 2;
    } else {
        s.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        s.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        s.size = 3;
    }
    return s;
}

std::array<Utf8Seq, 256> make_cp1252_table() {
    std::array<Utf8Seq, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        // Byte 0x80 takes kHigh[0], the euro sign; bytes outside 0x80..0x9F are their own code
        // point.
        const char32_t cp = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char32_t>(b);
        t[b] = encode(cp);
    }
    return t;
}

const std::array<Utf8Seq, 256>& cp1252_table() {
    // Built at the first call; the language makes this initialisation happen once even with
    // several threads.
    static const std::array<Utf8Seq, 256> table = make_cp1252_table();
    return table;
}

// Decodes one code point at text[i], advancing i; kInvalid for a malformed sequence (i then
// advances by one byte).
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; anything below it is an overlong form.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return kInvalid;
    }
    // A sequence cut off by the end of the text. As i moves by a single byte, each byte left over
    // is reported as malformed in its turn: E2 82 at the end gives kInvalid twice.
    if (i + static_cast<std::size_t>(len) > text.size()) {
        ++i;
        return kInvalid;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kInvalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, values beyond Unicode and surrogates. C0 80 would decode to 0, which
    // is below the minimum 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

// The inverse of the table. A code point of 0x80..0x9F survives only where kHigh lists it: 0x81 is
// kept, 0x80 becomes '?' because that byte means the euro sign.
char cp1252_byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<char>(cp);
    }
    for (std::size_t k = 0; k < kHigh.size(); ++k) {
        if (kHigh[k] == cp) {
            return static_cast<char>(0x80 + k);
        }
    }
    return '?';
}

// UTF-8 to 8-bit text: ASCII is copied, every other code point (kInvalid included) is written
// by write(out, cp).
template <class Write>
std::string utf8_to_8bit(std::string_view utf8, Write write) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out.push_back(utf8[i++]);
            continue;
        }
        write(out, next_code_point(utf8, i));
    }
    return out;
}

// One byte a character; byte_of gives '?' for what it cannot write (and kInvalid).
template <class ByteOf>
std::string utf8_to_bytes(std::string_view utf8, ByteOf byte_of) {
    return utf8_to_8bit(utf8, [&](std::string& out, char32_t cp) { out.push_back(byte_of(cp)); });
}

}  // namespace

std::string cp1252_to_utf8(std::string_view bytes) {
    std::string out;
    // A guess for text with some accented letters, not a limit; the string grows when it is short.
    out.reserve(bytes.size() + bytes.size() / 4);
    append_cp1252_as_utf8(out, bytes);
    return out;
}

// Copies runs of ASCII in one go and converts the bytes between them singly. The bytes must not
// lie inside out, as an append may move its buffer.
void append_cp1252_as_utf8(std::string& out, std::string_view bytes) {
    const auto& table = cp1252_table();
    while (!bytes.empty()) {
        // Despite its name, this points at the first byte that is not ASCII, or at the end.
        const auto ascii = std::find_if(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        });
        const auto run = static_cast<std::size_t>(ascii - bytes.begin());
        out.append(bytes.data(), run);
        bytes.remove_prefix(run);
        if (!bytes.empty()) {
            const Utf8Seq& s = table[static_cast<unsigned char>(bytes.front())];
            out.append(s.bytes.data(), s.size);
            bytes.remove_prefix(1);
        }
    }
}

void cp1252_to_utf8_in_place(std::string& text) {
    const auto& table = cp1252_table();
    std::size_t grown = 0;
    for (const char c : text) {
        // Counts the extra bytes: 0 for ASCII, 1 or 2 for the others. A sum of 0 means that the
        // text is already UTF-8.
        grown += table[static_cast<unsigned char>(c)].size - 1U;
    }
    if (grown == 0) {
        return;
    }
    if (text.size() + grown > text.capacity()) {
        // A buffer that must grow anyway: one of the converted size (growing the string would
        // double it).
        std::string out;
        out.reserve(text.size() + grown);
        append_cp1252_as_utf8(out, text);
        text = std::move(out);
        return;
    }
    // Filled from the end, so every byte is read before its place is written.
    std::size_t from = text.size();
    // Within the capacity checked above, so the buffer is not reallocated.
    text.resize(text.size() + grown);
    std::size_t to = text.size();
    // Once the growth is spent, the bytes in front are ASCII and already in their place.
    while (from < to) {
        // The gap between to and from is the growth still to be spent. For "a" and byte 0x80 they
        // start at 4 and 2; the euro sign fills places 1 to 3, both become 1 and the loop ends
        // with "a" untouched.
        const Utf8Seq& s = table[static_cast<unsigned char>(text[--from])];
        to -= s.size;
        std::copy_n(s.bytes.data(), s.size, text.begin() + static_cast<std::ptrdiff_t>(to));
    }
}

std::string utf8_to_cp1252(std::string_view utf8) {
    return utf8_to_bytes(utf8, cp1252_byte);
}

std::string utf8_to_latin1(std::string_view utf8) {
    return utf8_to_bytes(utf8,
                         [](char32_t cp) { return cp <= 0xFF ? static_cast<char>(cp) : '?'; });
}

std::string utf8_to_latin1_references(std::string_view utf8) {
    return utf8_to_8bit(utf8, [](std::string& out, char32_t cp) {
        if (cp <= 0xFF) {
            out.push_back(static_cast<char>(static_cast<unsigned char>(cp)));
        } else {
            // The number is decimal: the euro sign becomes "&#8364;", while an e with an acute
            // accent stays one byte.
            out += "&#";
            out += std::to_string(static_cast<std::uint32_t>(cp));
            out += ';';
        }
    });
}

// Unlike cp1252_to_utf8, the bytes 0x80..0x9F stay control characters: 0x80 gives C2 80 and not
// the euro sign.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        // Without the cast a negative char would become a huge code point and end as U+FFFD.
        append_utf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

// Stops at the first malformed sequence; empty text is valid.
bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (next_code_point(bytes, i) == kInvalid) {
            return false;
        }
    }
    return true;
}

std::u32string utf8_to_utf32(std::string_view utf8) {
    std::u32string out;
    // Enough in every case, since a code point takes at least one byte.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = next_code_point(utf8, i);
        out.push_back(cp == kInvalid ? char32_t{0xFFFD} : cp);
    }
    return out;
}

std::string utf32_to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : text) {
        append_utf8(out, cp);
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // The same limits as in next_code_point, so what is written here can be read back.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x10000) {
        const Utf8Seq s = encode(cp);
        out.append(s.bytes.data(), s.size);
        return;
    }
    // From 0x10000 on four bytes are needed: U+1F600 gives F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

// Cuts after n code points, never inside a sequence, and returns shorter text whole. It only skips
// continuation bytes and does not validate: with n = 2, an "a" followed by a two-byte letter gives
// three bytes.
std::string utf8_prefix(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < utf8.size() && count < n; ++count) {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    return std::string(utf8.substr(0, i));
}

}  // namespace velmor::text
