#pragma once
// Decoding of the barcodes of a picture with ZXing: every format it reads, in every direction.
#include <filesystem>
#include <string>
#include <vector>

#include <QRect>

class QImage;

namespace velmor::barcode {

struct ReadCode {
    std::string text;  // UTF-8
    std::string format;
    QRect box;  // bounding box of the code in the picture
};

// The codes found in the picture, in reading order: rows from top to bottom and, within a row,
// left to right (see in_reading_order). Empty for a null picture.
std::vector<ReadCode> read_codes(const QImage& picture);

// The codes of a picture file; empty when the file is missing or no picture.
std::vector<ReadCode> read_codes(const std::filesystem::path& file);

// Orders codes as a reader of the picture would: a code belongs to the row of the codes above
// it when its centre lies within that row's vertical extent; rows go from top to bottom and
// the codes of a row from left to right by their centres.
void in_reading_order(std::vector<ReadCode>& codes);

// The text of the last code in reading order (the lowest row's rightmost); empty when none.
std::string last_code(const std::vector<ReadCode>& codes);

}  // namespace velmor::barcode
