#include "client/barcode/decoder.h"

#include <gtest/gtest.h>

#include "client/barcode/frame_file.h"
#include "client/barcode/testing/generated_frames.h"
#include "testing/temp_dir.h"

namespace velmor::barcode {
namespace {

using testing::code_picture;
using testing::Placed;
using testing::turned;
using testing::white_picture;
using ZXing::BarcodeFormat;

// Decodes the picture as a captured frame is decoded: written to the frame file as JPEG,
// then read back from it.
class CapturedFrame : public ::testing::Test {
  protected:
    std::vector<ReadCode> codes_of(const QImage& picture) {
        EXPECT_TRUE(save_frame(picture, file));
        return read_codes(file);
    }
    std::string code_of(const QImage& picture) { return last_code(codes_of(picture)); }
    static QImage card(BarcodeFormat format, const std::string& text) {
        const QImage code = code_picture(format, text, 360, 120);
        return white_picture(code.width() + 80, code.height() + 80, {{code, {40, 40}}});
    }

    testkit::TempDir folder{"barcode"};
    std::filesystem::path file = folder / "Code.jpg";
};

TEST_F(CapturedFrame, EveryFormatGivesItsText) {
    struct Case {
        BarcodeFormat format;
        std::string text;
        std::string read;
        const char* format_name;
    };
    const std::vector<Case> cases{
        // The start and stop "*" of Code 39 frame the symbol; they are not part of the text.
        {BarcodeFormat::Code39, "C-0001", "C-0001", "Code39"},
        // A "*" inside the data comes back as read (the customers window removes it).
        {BarcodeFormat::Code128, "*C0001*", "*C0001*", "Code128"},
        // EAN-13 with its check digit.
        {BarcodeFormat::EAN13, "750100000001", "7501000000012", "EAN-13"},
        {BarcodeFormat::QRCode, "Clave ÑANDÚ-7", "Clave ÑANDÚ-7", "QRCode"},
        {BarcodeFormat::DataMatrix, "CLI-42", "CLI-42", "DataMatrix"},
        {BarcodeFormat::ITF, "00123456", "00123456", "ITF"},
        {BarcodeFormat::Code93, "CLI-93", "CLI-93", "Code93"},
        {BarcodeFormat::Codabar, "A40156B", "40156", "Codabar"},
        {BarcodeFormat::EAN8, "9638507", "96385074", "EAN-8"},
        {BarcodeFormat::UPCA, "03600029145", "036000291452", "UPC-A"},
        {BarcodeFormat::UPCE, "0123456", "01234565", "UPC-E"},
        {BarcodeFormat::PDF417, "CLIENTE 0042", "CLIENTE 0042", "PDF417"},
        {BarcodeFormat::Aztec, "CLI-0042", "CLI-0042", "Aztec"},
    };
    for (const Case& c : cases) {
        const std::vector<ReadCode> codes = codes_of(card(c.format, c.text));
        ASSERT_EQ(codes.size(), 1u) << c.text;
        EXPECT_EQ(codes[0].text, c.read);
        EXPECT_EQ(codes[0].format, c.format_name);
    }
}

TEST_F(CapturedFrame, CodesReadInEveryDirection) {
    const QImage code = code_picture(BarcodeFormat::Code128, "CLI-0025", 360, 120);
    for (const double degrees : {90.0, 180.0, 270.0})
        EXPECT_EQ(code_of(turned(code, degrees)), "CLI-0025") << degrees;
    const QImage square = code_picture(BarcodeFormat::QRCode, "CLI-0025", 200, 200);
    for (const double degrees : {30.0, 135.0})
        EXPECT_EQ(code_of(turned(square, degrees)), "CLI-0025") << degrees;
}

TEST_F(CapturedFrame, ACardAsACameraSeesIt) {
    // A small, soft, grey-on-grey code, a little tilted, in a large frame.
    const QImage code = code_picture(BarcodeFormat::Code39, "C-0025", 420, 120);
    QImage frame = white_picture(1280, 720, {{turned(code, 4), {640, 300}}});
    frame = frame.scaled(640, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const int grey = 60 + qGray(line[x]) * 120 / 255;
            line[x] = qRgb(grey, grey, grey + 10);
        }
    }
    EXPECT_EQ(code_of(frame), "C-0025");
}

TEST_F(CapturedFrame, TheLastCodeIsTheLastInReadingOrder) {
    const QImage left = code_picture(BarcodeFormat::Code128, "IZQUIERDA", 300, 80);
    const QImage right = code_picture(BarcodeFormat::QRCode, "DERECHA", 140, 140);
    // Side by side: the right one, although the decoder finds the square code first.
    {
        const std::vector<ReadCode> codes =
            codes_of(white_picture(760, 260, {{left, {40, 90}}, {right, {480, 60}}}));
        ASSERT_EQ(codes.size(), 2u);
        EXPECT_EQ(codes[0].text, "IZQUIERDA");
        EXPECT_EQ(last_code(codes), "DERECHA");
    }
    // The same code twice and another one, close together.
    {
        const QImage twin = code_picture(BarcodeFormat::Code128, "C-0001", 300, 80);
        const QImage other = code_picture(BarcodeFormat::Code128, "C-0002", 300, 80);
        const std::vector<ReadCode> codes = codes_of(
            white_picture(700, 400, {{twin, {20, 40}}, {twin, {360, 40}}, {other, {200, 140}}}));
        std::vector<std::string> texts;
        for (const ReadCode& code : codes)
            texts.push_back(code.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"C-0001", "C-0001", "C-0002"}));
    }
    // One above the other: the lower one, even when it stands further left.
    {
        const QImage upper = code_picture(BarcodeFormat::Code128, "ARRIBA", 300, 80);
        const QImage lower = code_picture(BarcodeFormat::Code39, "ABAJO", 300, 80);
        EXPECT_EQ(code_of(white_picture(760, 360, {{upper, {420, 40}}, {lower, {40, 220}}})),
                  "ABAJO");
    }
}

TEST(ReadingOrder, RowsTopToBottomThenLeftToRight) {
    auto at = [](const char* text, int x, int y, int w, int h) {
        return ReadCode{text, "Code128", QRect(x, y, w, h)};
    };
    struct Case {
        std::vector<ReadCode> codes;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases{
        // A slight tilt keeps two codes on one row.
        {{at("b", 500, 100, 200, 80), at("a", 100, 115, 200, 80)}, {"a", "b"}},
        // Below the bottom of the first row: a second row.
        {{at("c", 500, 300, 200, 80), at("a", 100, 100, 200, 80), at("b", 600, 90, 100, 100)},
         {"a", "b", "c"}},
        // A tall code holds the codes beside it in its row.
        {{at("c", 10, 600, 100, 100), at("tall", 300, 0, 80, 500), at("beside", 10, 300, 90, 60)},
         {"beside", "tall", "c"}},
        {{}, {}},
    };
    for (Case c : cases) {
        in_reading_order(c.codes);
        std::vector<std::string> texts;
        for (const ReadCode& code : c.codes)
            texts.push_back(code.text);
        EXPECT_EQ(texts, c.order);
        EXPECT_EQ(last_code(c.codes), c.order.empty() ? "" : c.order.back());
    }
}

TEST_F(CapturedFrame, NothingReadFromABlankOrMissingFrame) {
    EXPECT_TRUE(codes_of(white_picture(640, 480)).empty());
    EXPECT_EQ(LeeArchivoCodigo(file), "");
    // A frame that could not be taken removes the earlier one, which is never read again.
    ASSERT_TRUE(save_frame(card(BarcodeFormat::Code39, "ANTERIOR"), file));
    EXPECT_EQ(LeeArchivoCodigo(file), "ANTERIOR");
    EXPECT_FALSE(save_frame(QImage(), file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(LeeArchivoCodigo(file), "");
    EXPECT_TRUE(read_codes(QImage()).empty());
}

}  // namespace
}  // namespace velmor::barcode
