/*
 * Stores a captured frame as a JPEG file beside the program and decodes that file again to get the
 * text of its last code.
 */
#include "client/barcode/frame_file.h"

#include <system_error>

#include <QBuffer>
#include <QImage>

#include "client/barcode/decoder.h"
#include "platform/files/files.h"

namespace velmor::barcode {

std::filesystem::path frame_file() {
    return files::beside_program("Code.jpg");
}

bool save_frame(const QImage& frame, const std::filesystem::path& file) {
    std::error_code ignored;
    // Removal comes before the null check and the encoding, since either can return early and
    // would otherwise leave the earlier frame in place.
    std::filesystem::remove(file, ignored);
    if (frame.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!frame.save(&buffer, "JPG", 95))
        return false;
    try {
        using std::filesystem::perms;
        files::write_file_atomic(
            file, std::string_view(bytes.constData(), bytes.size()),
            perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::string LeeArchivoCodigo(const std::filesystem::path& file) {
    return last_code(read_codes(file));
}

}  // namespace velmor::barcode
