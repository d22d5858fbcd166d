#pragma once
// The frame the barcode window captures, kept as a JPEG file and read back for its code.
#include <filesystem>
#include <string>

class QImage;

namespace velmor::barcode {

// The frame file: "Code.jpg" in the program's folder.
std::filesystem::path frame_file();

// Writes the frame as JPEG over the file. A null frame or a failed write leaves no file, so an
// earlier frame is never read again. False when no file was written.
bool save_frame(const QImage& frame, const std::filesystem::path& file);

// The code of the frame file: the text of its last code (see last_code); empty when none.
std::string LeeArchivoCodigo(const std::filesystem::path& file);

}  // namespace velmor::barcode
