/*
 * Checks the conversions between UTF-8, UTF-32 and the one-byte sets cp1252 and Latin-1, and the
 * counting of characters in a prefix. Going from cp1252 bytes to text must lose nothing, while the
 * opposite direction must replace what does not fit. Malformed UTF-8 is tried on the converters
 * and on the validity test.
 */
#include "platform/text/codepage.h"

#include <vector>

#include <gtest/gtest.h>

namespace velmor::text {
namespace {

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::string utf8 = cp1252_to_utf8(all);
    EXPECT_EQ(utf8_to_utf32(utf8).size(), 256u);
    EXPECT_EQ(utf8_to_cp1252(utf8), all);
}

TEST(Cp1252, InPlaceConversionEqualsTheCopyWithOrWithoutRoomToGrow) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::vector<std::string> texts = {"", "plain ascii", "\xF1" + all + "x\x80", all};
    for (const std::string& text : texts) {
        // Room 0 asks for no spare capacity, while the other value covers the worst growth, three
        // UTF-8 bytes for one cp1252 byte such as 0x80. The reserve comes before the assignment so
        // that the copy is made into that buffer.
        for (const std::size_t room : {std::size_t{0}, 3 * text.size() + 16}) {
            std::string converted;
            converted.reserve(text.size() + room);
            converted = text;
            cp1252_to_utf8_in_place(converted);
            EXPECT_EQ(converted, cp1252_to_utf8(text)) << text.size() << " " << room;
            std::string appended = "head ";
            append_cp1252_as_utf8(appended, text);
            EXPECT_EQ(appended, "head " + cp1252_to_utf8(text));
        }
    }
}

TEST(Cp1252, MapsTheSpecialRangeAndTheUndefinedBytes) {
    struct Case {
        unsigned char byte;
        char32_t cp;
    };
    const Case cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D},
                          {0x8F, 0x008F}, {0x90, 0x0090}, {0x93, 0x201C}, {0x9D, 0x009D},
                          {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xD1, 0x00D1}, {0xF1, 0x00F1},
                          {0x41, 0x0041}, {0x00, 0x0000}};
    for (const auto& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(utf8_to_utf32(cp1252_to_utf8(byte)), std::u32string(1, c.cp)) << int(c.byte);
    }
    // The literal is split because \xF1a would be read as a single hex escape.
    EXPECT_EQ(cp1252_to_utf8("Pe\xF1"
                             "a"),
              "Peña");
}

TEST(Cp1252, CharactersOutsideTheCodePageAndMalformedInputBecomeQuestionMarks) {
    EXPECT_EQ(utf8_to_cp1252("a\u4E2Db"), "a?b");
    // One question mark stands for each malformed byte, not for each sequence.
    EXPECT_EQ(utf8_to_cp1252("\xE2\x82"), "??");       // cut sequence
    EXPECT_EQ(utf8_to_cp1252("\xC0\xAF"), "??");       // overlong
    EXPECT_EQ(utf8_to_cp1252("\xED\xA0\x80"), "???");  // surrogate
    EXPECT_EQ(utf8_to_cp1252("€"), "\x80");
}

TEST(Latin1, OutputReplacesCharactersAboveFF) {
    EXPECT_EQ(utf8_to_latin1("Año €5 ÿ"), "A\xF1o ?5 \xFF");
    // Latin-1 keeps 0x80 as U+0080, where cp1252 reads it as the euro sign.
    EXPECT_EQ(latin1_to_utf8("A\xF1o \x80"), "Año \u0080");
}

TEST(Latin1, ReferencesKeepCharactersAboveFF) {
    // The references are decimal code points: U+20AC is 8364 and U+1D11E is 119070, written as one
    // reference and not as two surrogates.
    EXPECT_EQ(utf8_to_latin1_references("Año €5 ÿ 𝄞"), "A\xF1o &#8364;5 \xFF &#119070;");
}

TEST(Utf8, Validity) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    // The last case would encode U+110000, one past the highest code point.
    const Case cases[] = {
        {"", true},
        {"Peña €😀", true},
        {"Pe\xF1"
         "a",
         false},
        {"\xE2\x82", false},
        {"\xC0\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    }
}

TEST(Utf32, DecodesAndEncodes) {
    const std::string text = "aé€😀";
    const std::u32string cps = utf8_to_utf32(text);
    EXPECT_EQ(cps, (std::u32string{U'a', 0xE9, 0x20AC, 0x1F600}));
    EXPECT_EQ(utf32_to_utf8(cps), text);
    // UTF-32 can hold the replacement character, so a bad byte becomes U+FFFD and not a question
    // mark.
    EXPECT_EQ(utf8_to_utf32("\xFF"), std::u32string(1, 0xFFFD));
}

TEST(Utf8Prefix, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8_prefix("Miscelánea", 5), "Misce");
    EXPECT_EQ(utf8_prefix("Miscelánea", 6), "Miscel");
    EXPECT_EQ(utf8_prefix("Miscelánea", 7), "Miscelá");
    EXPECT_EQ(utf8_prefix("ñ€x", 2), "ñ€");
    EXPECT_EQ(utf8_prefix("abc", 10), "abc");
    EXPECT_EQ(utf8_prefix("abc", 0), "");
}

}  // namespace
}  // namespace velmor::text
