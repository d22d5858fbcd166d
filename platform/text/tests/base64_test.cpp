/*
 * Checks encoding and decoding against known texts, all 256 byte values and damaged input.
 */
#include "platform/text/base64.h"

#include <gtest/gtest.h>

using namespace velmor::text;

TEST(Base64, KnownTexts) {
    const struct {
        // A std::string and not a char pointer, because the last case begins with a zero byte.
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {"masterkey", "bWFzdGVya2V5"},
        {"contrase\xf1"
         "a",
         "Y29udHJhc2XxYQ=="},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(base64_decode(base64_encode(all)), all);
}

TEST(Base64, LineBreaksAreIgnoredAndDamageGivesNothing) {
    EXPECT_EQ(base64_decode("Zm9v\r\nYmFy\r\n"), "foobar");
    // Each is refused whole: nothing decoded before the damage is returned. A blank inside the
    // text counts as damage, unlike a line break.
    for (const char* bad : {"Zm9", "Zm9v!", "Z=9v", "Zg=a", "====", "Zm9 v", "Zg==Zg=="}) {
        EXPECT_EQ(base64_decode(bad), "") << bad;
    }
}
