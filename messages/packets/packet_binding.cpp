/*
 * Passes text through Windows-1252 and back, and finds the last row's key for ReadLastKey.
 */
#include "messages/packets/packet_binding.h"

#include "platform/text/codepage.h"

namespace velmor::packets {

std::string to_ansi(std::string_view text) {
    return text::cp1252_to_utf8(text::utf8_to_cp1252(text));
}

std::int32_t last_key(const documents::XmlNodeCollection& rows, std::string_view key) {
    XmlNode last;
    // Runs to the end, keeping the latest row.
    for (const XmlNode row : rows) {
        last = row;
    }
    if (last.GetAttribute(key).empty()) {
        return 0;
    }
    return last.GetAttributeInt(key);
}

}  // namespace velmor::packets
