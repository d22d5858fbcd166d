#include "client/barcode/decoder.h"

#include <algorithm>

#include <QImage>
#include <QPolygon>
#include <QString>

#include <ZXing/ReadBarcode.h>

namespace velmor::barcode {
namespace {

QRect bounding_box(const ZXing::Position& position) {
    QPolygon corners;
    for (const ZXing::PointI& corner : position)
        corners << QPoint(corner.x, corner.y);
    return corners.boundingRect();
}

}  // namespace

std::vector<ReadCode> read_codes(const QImage& picture) {
    if (picture.isNull())
        return {};
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Any)
        .setTryHarder(true)
        .setTryRotate(true)
        .setTryDownscale(true);
    std::vector<ReadCode> codes;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            codes.push_back(
                {result.text(), ZXing::ToString(result.format()), bounding_box(result.position())});
    }
    in_reading_order(codes);
    return codes;
}

std::vector<ReadCode> read_codes(const std::filesystem::path& file) {
    QImage picture;
    if (!picture.load(QString::fromStdString(file.string())))
        return {};
    return read_codes(picture);
}

void in_reading_order(std::vector<ReadCode>& codes) {
    std::stable_sort(codes.begin(), codes.end(), [](const ReadCode& a, const ReadCode& b) {
        return a.box.center().y() < b.box.center().y();
    });
    // Rows: each code joins the row above when its centre is not below that row's bottom.
    std::vector<std::pair<int, const ReadCode*>> rows;  // row number, code
    int row = 0;
    int bottom = 0;
    for (const ReadCode& code : codes) {
        if (!rows.empty() && code.box.center().y() > bottom) {
            ++row;
            bottom = code.box.bottom();
        } else {
            bottom = std::max(bottom, code.box.bottom());
        }
        rows.emplace_back(row, &code);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second->box.center().x() < b.second->box.center().x();
    });
    std::vector<ReadCode> ordered;
    ordered.reserve(codes.size());
    for (const auto& [number, code] : rows)
        ordered.push_back(*code);
    codes = std::move(ordered);
}

std::string last_code(const std::vector<ReadCode>& codes) {
    return codes.empty() ? std::string() : codes.back().text;
}

}  // namespace velmor::barcode
