#include "messages/documents/text_forms.h"

#include <gtest/gtest.h>

namespace velmor::documents {
namespace {

TEST(TwoStep, BothDirections) {
    const std::pair<const char*, const char*> cases[] = {
        {"PEREZ Y CIA", "PEREZ Y CIA"},
        {"Muñoz", "Mu\u00C3\u00B1oz"},  // ñ = C3 B1
        {"€", "\u00E2\u201A\u00AC"},    // E2 82 AC: 82 is ‚ (U+201A) in Windows-1252
        {"\u00C1\u008D", "\u00C3\u0081\u00C2\u008D"},  // 8D is one of the undefined bytes
        {"", ""},
    };
    for (const auto& [name, encoded] : cases) {
        EXPECT_EQ(encode_two_step(name), encoded) << name;
        EXPECT_EQ(decode_two_step(encoded), name) << name;
    }
}

TEST(OrderTextEscapes, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"dice \"hola\"", "dice \\\"hola\\\""},
        {"a/b\\c", "a\\/b\\\\c"},
        {"l1\nl2\r\t\b\f", "l1\\nl2\\r\\t\\b\\f"},
        {"sin cambios & <ñ>", "sin cambios & <ñ>"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(escape_order_text(text), escaped);
    }
}

// The request body's string literals: only the quotation mark, the backslash and the bytes
// below 0x20 change; slash, DEL, UTF-8 sequences and stray high bytes pass as they are.
TEST(JsonQuote, Table) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"dice \"hola\"", "\"dice \\\"hola\\\"\""},
        {"a\\b/c", "\"a\\\\b/c\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"a\0b"s, "\"a\\u0000b\""},
        {"\x01\x0b\x1f\x20\x7f", "\"\\u0001\\u000b\\u001f \x7f\""},
        {"Muñoz €5 😀", "\"Muñoz €5 😀\""},
        {"\xff\xc3", "\"\xff\xc3\""},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(json_quote(text), quoted) << ::testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace velmor::documents
