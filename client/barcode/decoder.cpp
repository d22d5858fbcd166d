#include "client/barcode/decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QString>

#include <ZXing/ReadBarcode.h>

namespace velmor::barcode {
namespace {

// ZXing 1.4 aborts (a failed assertion) when one search finds two linear codes of the same
// format and text, so every search asks for one code; the code found is painted over and the
// search runs again until nothing more is found.
constexpr int kMostCodes = 12;

ZXing::DecodeHints one_code_hints() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Any)
        .setTryHarder(true)
        .setTryRotate(true)
        .setTryDownscale(true)
        .setMaxNumberOfSymbols(1);
    return hints;
}

QPointF point(const ZXing::PointI& p) {
    return {double(p.x), double(p.y)};
}

double dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}

// The grey levels along the scan line start + u * t (t = 0 .. length) moved by d along v.
std::vector<int> profile(const QImage& gray, QPointF start, QPointF u, QPointF v, int length,
                         double d) {
    std::vector<int> levels(length + 1, 255);
    for (int t = 0; t <= length; ++t) {
        const QPointF p = start + u * t + v * d;
        const int x = int(std::lround(p.x()));
        const int y = int(std::lround(p.y()));
        if (x >= 0 && y >= 0 && x < gray.width() && y < gray.height())
            levels[t] = gray.constScanLine(y)[x];
    }
    return levels;
}

// How far the bars of a linear code go on from the scan line at offset from, stepping by step
// along v: as long as each line repeats the one before it (a pixel of shift allowed for a tilt).
double bar_end(const QImage& gray, QPointF start, QPointF u, QPointF v, int length, double from,
               double step) {
    std::vector<int> before = profile(gray, start, u, v, length, from);
    const auto [low, high] = std::minmax_element(before.begin(), before.end());
    const double limit = std::max(8.0, 0.3 * (*high - *low));
    double d = from;
    for (int i = 0; i < 2 * length; ++i) {
        std::vector<int> next = profile(gray, start, u, v, length, d + step);
        double best = 1e9;
        for (int shift = -1; shift <= 1; ++shift) {
            long sum = 0;
            for (int t = 1; t < length; ++t)
                sum += std::abs(next[t + shift] - before[t]);
            best = std::min(best, double(sum) / std::max(1, length - 1));
        }
        if (best > limit)
            break;
        d += step;
        before = std::move(next);
    }
    return d;
}

// The whole symbol: a matrix code's outline; for a linear code the quadrilateral from its start
// to its stop over the height of its bars (ZXing gives only the lines it read).
QPolygonF symbol_outline(const QImage& gray, const ZXing::Result& result) {
    const ZXing::Position& p = result.position();
    QPolygonF outline{point(p[0]), point(p[1]), point(p[2]), point(p[3])};
    const QPointF centre = (outline[0] + outline[1] + outline[2] + outline[3]) / 4;
    if (!(ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(result.format()))) {
        for (QPointF& corner : outline)
            corner = centre + (corner - centre) * 1.1;
        return outline;
    }
    const QPointF along = outline[1] - outline[0];
    const double length = std::hypot(along.x(), along.y());
    if (length < 1)
        return outline;
    const QPointF u = along / length;
    const QPointF v(-u.y(), u.x());
    const double other = dot((outline[2] + outline[3]) / 2 - (outline[0] + outline[1]) / 2, v);
    const double top = bar_end(gray, outline[0], u, v, int(length), std::min(0.0, other), -1);
    const double bottom = bar_end(gray, outline[0], u, v, int(length), std::max(0.0, other), 1);
    const double margin = std::max(3.0, 0.02 * length);
    const QPointF first = outline[0] - u * margin;
    const QPointF last = outline[1] + u * margin;
    return {first + v * (top - 2), last + v * (top - 2), last + v * (bottom + 2),
            first + v * (bottom + 2)};
}

}  // namespace

std::vector<ReadCode> read_codes(const QImage& picture) {
    if (picture.isNull())
        return {};
    QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::DecodeHints hints = one_code_hints();
    std::vector<ReadCode> codes;
    for (int search = 0; search < kMostCodes; ++search) {
        const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                    ZXing::ImageFormat::Lum, static_cast<int>(gray.bytesPerLine()));
        const ZXing::Results found = ZXing::ReadBarcodes(view, hints);
        if (found.empty() || !found.front().isValid())
            break;
        const ZXing::Result& result = found.front();
        const QPolygonF outline = symbol_outline(gray, result);
        const QRect box = outline.boundingRect().toAlignedRect();
        ReadCode code{result.text(), ZXing::ToString(result.format()), box};
        // The bars of a code read again beside its painted part belong to that code.
        auto same = std::find_if(codes.begin(), codes.end(), [&](const ReadCode& earlier) {
            return earlier.text == code.text && earlier.format == code.format &&
                   earlier.box.adjusted(-4, -4, 4, 4).intersects(box);
        });
        if (same != codes.end())
            same->box = same->box.united(box);
        else
            codes.push_back(std::move(code));
        QPainter painter(&gray);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(outline);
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
