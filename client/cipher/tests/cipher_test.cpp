/*
 * Checks the settings cipher through its public functions. Fixed vectors pin the exact output, so
 * a change in the key order, the length prefix or the line breaks shows even when enciphering and
 * deciphering still agree with one another. Further cases cover sizes around block borders,
 * damaged texts and the lookup of the key file, which works through an environment variable shared
 * by the whole process.
 */
#include "client/cipher/cipher.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/text/codepage.h"
#include "testing/temp_dir.h"

namespace {

using velmor::cipher::CipherError;
using velmor::cipher::CodificaBase64;
using velmor::cipher::DecodificaBase64;
using velmor::cipher::DesencriptaTexto;
using velmor::cipher::EncriptaTexto;

// Must equal the default key text in cipher.cpp, because the DeploymentKey test compares the
// fallback with it.
constexpr std::string_view kKey = "QUARTZEL2097";

std::string bytes_of(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

std::string strip_line_breaks(std::string text) {
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

// FIPS-197 C.3: the key block whose 4-byte groups reversed give key 00 01 .. 1f.
TEST(CipherBlock, FipsAes256VectorThroughReversedKeyGroups) {
    std::string key;
    for (int group = 0; group < 8; ++group) {
        for (int i = 3; i >= 0; --i) {
            // Yields 03 02 01 00 07 06 05 04 and so on; standard_key() turns it back into 00 01 02
            // up to 1f.
            key.push_back(static_cast<char>(group * 4 + i));
        }
    }
    const std::string plain_bytes = bytes_of({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                              0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
    // EncriptaTexto takes UTF-8, so the bytes above 0x7f are widened here and its own conversion
    // brings them back to the 16 wanted.
    const std::string plain = velmor::text::cp1252_to_utf8(plain_bytes);
    // Length 16, then 8ea2b7ca516745bfeafc49904b496089.
    const std::string expected = "EAAAAI6it8pRZ0W/6vxJkEtJYIk=\r\n";
    EXPECT_EQ(EncriptaTexto(plain, key), expected);
    EXPECT_EQ(DesencriptaTexto(expected, key), plain);
}

// Golden texts made outside the program: AES-256-ECB of the zero-padded Windows-1252 bytes
// under "QUARTZEL2097" with its key groups reversed, after the little-endian length.
TEST(CipherText, GoldenTextsUnderDefaultKey) {
    struct Case {
        std::string plain;
        std::string enciphered;
    };
    // The empty text is the four length bytes alone. The last text has 35 characters, hence 3
    // blocks: 4 + 48 = 52 bytes, 72 base64 characters, which is one line of 64 and one of 8.
    const Case cases[] = {
        {"", "AAAAAA==\r\n"},
        {"abc", "AwAAADPgGtw8w0PzOEnmknhm9+E=\r\n"},
        {"contraseña", "CgAAACVRf0vKfFFfKir65oQ+U80=\r\n"},
        {"0123456789abcdef0123456789ABCDEFxyz",
         "IwAAAE1tcQ+8ES1DQ0zOntV6EzPiMH4MI55okX67pVJ0KZndm2XebPUgf/GDzsZC\r\nZ6qjnA==\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(EncriptaTexto(c.plain, kKey), c.enciphered);
        EXPECT_EQ(DesencriptaTexto(c.enciphered, kKey), c.plain);
    }
}

// A row follows from rounding up to 16 and adding the prefix: 17 bytes fill 32, plus 4 is 36, and
// 36 / 3 * 4 is 48 characters. For 33 bytes the 72 characters take two lines, so two CR LF pairs
// add 4.
TEST(CipherText, LengthsOfTheTextForm) {
    // {plain bytes, enciphered bytes, characters of the whole text without line breaks}
    const std::size_t cases[][3] = {{0, 4, 8},    {1, 20, 28},  {16, 20, 28},
                                    {17, 36, 48}, {32, 36, 48}, {33, 52, 72}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const std::string text = EncriptaTexto(std::string(c[0], 'x'), kKey);
        EXPECT_EQ(DecodificaBase64(text).size(), c[1]);
        const std::string flat = strip_line_breaks(text);
        EXPECT_EQ(flat.size(), c[2]);
        // Every line, the last one included, is at most 64 characters and ends in CR LF.
        EXPECT_EQ(text.size(), flat.size() + 2 * ((flat.size() + 63) / 64));
        EXPECT_TRUE(text.ends_with("\r\n"));
        if (flat.size() > 64) {
            EXPECT_EQ(text.substr(64, 2), "\r\n");
        }
    }
}

TEST(CipherText, RoundTripsUpTo100BytesKeepTrailingZeros) {
    for (std::size_t n = 0; n <= 100; ++n) {
        std::string plain;
        for (std::size_t i = 0; i < n; ++i) {
            plain.push_back(static_cast<char>('A' + i % 26));
        }
        // The last two bytes become zeros that belong to the text. The length alone tells them
        // from the zero fill, so stripping zeros after deciphering would fail here.
        if (n > 0) {
            plain.back() = '\0';
        }
        if (n > 1) {
            plain[n - 2] = '\0';
        }
        SCOPED_TRACE(n);
        const std::string text = EncriptaTexto(plain, kKey);
        EXPECT_EQ(DesencriptaTexto(text, kKey), plain);
        EXPECT_EQ(DesencriptaTexto(strip_line_breaks(text), kKey), plain);
    }
}

TEST(CipherText, NonAsciiTextsTravelAsWindows1252) {
    const std::string plain = "Añejo € ü";
    const std::string text = EncriptaTexto(plain, kKey);
    // 9 characters, one byte each in Windows-1252.
    EXPECT_EQ(static_cast<unsigned char>(DecodificaBase64(text)[0]), 9u);
    EXPECT_EQ(DesencriptaTexto(text, kKey), plain);
    EXPECT_THROW(EncriptaTexto("Łódź", kKey), CipherError);
}

TEST(CipherKey, KeyBlockIsZeroPaddedAndCutTo32Bytes) {
    const std::string plain = "clave de prueba";
    // 3 bytes and 29 explicit zeros make the 32 that a short key is filled up to.
    EXPECT_EQ(EncriptaTexto(plain, "abc"),
              EncriptaTexto(plain, std::string("abc") + std::string(29, '\0')));
    const std::string long_key = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    ASSERT_EQ(long_key.size(), 40u);
    EXPECT_EQ(EncriptaTexto(plain, long_key), EncriptaTexto(plain, long_key.substr(0, 32)));
    // Guards the equalities above: they would also hold if the key were ignored.
    EXPECT_NE(EncriptaTexto(plain, "abc"), EncriptaTexto(plain, "abd"));
    EXPECT_NE(DesencriptaTexto(EncriptaTexto(plain, "abc"), "abd"), plain);
}

TEST(CipherText, MalformedTextsAreRejected) {
    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not base64", "!!!!!!!!"},
        {"base64 length not a multiple of 4", "AAAAAA="},
        {"padding inside", "AA==AAAA"},
        {"shorter than the length prefix", "AAA="},
        {"negative length", CodificaBase64(bytes_of({0xff, 0xff, 0xff, 0xff}))},
        {"length without data", CodificaBase64(bytes_of({0x01, 0, 0, 0}))},
        {"length beyond the blocks",
         CodificaBase64(bytes_of({17, 0, 0, 0}) + std::string(16, 'x'))},
        {"huge length", CodificaBase64(bytes_of({0xff, 0xff, 0xff, 0x7f}) + std::string(16, 'x'))},
    };
    // The first five decode to fewer than 4 bytes and fail there. The rest fail the length check:
    // ff ff ff ff is above INT32_MAX, 1 exceeds the 0 bytes of data, 17 exceeds one block, and
    // 0x7fffffff equals INT32_MAX yet exceeds 16.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DesencriptaTexto(c.text, kKey), CipherError);
    }
}

TEST(CipherText, ShortLastBlockIsZeroFilled) {
    // Data that stops inside a block still deciphers; the length cuts the result.
    const std::string full = DecodificaBase64(EncriptaTexto("abc", kKey));
    // Keeps the 4 length bytes and 10 of the block's 16; the capacity rounds up to 16, so the
    // length 3 still fits.
    const std::string cut = CodificaBase64(full.substr(0, 4 + 10));
    EXPECT_NO_THROW(static_cast<void>(DesencriptaTexto(cut, kKey)));
    EXPECT_EQ(DesencriptaTexto(cut, kKey).size(), 3u);
}

TEST(Base64, EncodesWithLineBreaksAndDecodesLeniently) {
    EXPECT_EQ(CodificaBase64(""), "");
    EXPECT_EQ(CodificaBase64("f"), "Zg==\r\n");
    EXPECT_EQ(CodificaBase64("fo"), "Zm8=\r\n");
    EXPECT_EQ(CodificaBase64("foo"), "Zm9v\r\n");
    // 48 bytes are exactly 64 characters, so one line with no empty line after it; a 49th byte
    // opens the second line.
    const std::string bytes48(48, '\xff');
    EXPECT_EQ(CodificaBase64(bytes48), std::string(64, '/') + "\r\n");
    EXPECT_EQ(CodificaBase64(bytes48 + "\xff"), std::string(64, '/') + "\r\n/w==\r\n");

    EXPECT_EQ(DecodificaBase64("Zm9v\r\nYmFy\r\n"), "foobar");
    EXPECT_EQ(DecodificaBase64("Zm9vYmE=\n"), "fooba");
    const std::string binary = bytes_of({0, 1, 0xfe, 0xff, 0x80, 0});
    EXPECT_EQ(DecodificaBase64(CodificaBase64(binary)), binary);
    // A bad text gives an empty result, not a partial one. The space in "Zm 9v" is refused
    // although CR and LF are skipped.
    for (const std::string_view bad : {"Zm9", "Zm9v!A==", "Z===", "====", "Zm 9v", "Zg=A"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DecodificaBase64(bad), "");
    }
}

class DeploymentKey : public ::testing::Test {
  protected:
    // The variable belongs to the process, so it is removed even after a failed assertion, before
    // a later test can read it.
    void TearDown() override { unsetenv("VELMOR_CIPHER_KEY_FILE"); }
    velmor::testkit::TempDir tmp_{"cipher"};
    // Initialised from tmp_, so it must stay declared after it.
    const std::filesystem::path dir_ = tmp_.path();
};

TEST_F(DeploymentKey, ReadsTheNamedFileOrFallsBackToTheDefault) {
    const auto file =
        velmor::testkit::write_file(dir_ / "cipher.key", "OtraClave\r\nsegunda linea\r\n");
    setenv("VELMOR_CIPHER_KEY_FILE", file.c_str(), 1);
    EXPECT_EQ(velmor::cipher::deployment_key(), "OtraClave");

    setenv("VELMOR_CIPHER_KEY_FILE", (dir_ / "missing.key").c_str(), 1);
    EXPECT_THROW(velmor::cipher::deployment_key(), CipherError);

    unsetenv("VELMOR_CIPHER_KEY_FILE");
    // A machine with a deployed key file would return that key, so the fallback is checked where
    // the file is absent.
    if (!std::filesystem::exists("/etc/velmor/cipher.key")) {
        EXPECT_EQ(velmor::cipher::deployment_key(), kKey);
    }
}

}  // namespace
