#include "messages/packets/packet_binding.h"

#include "platform/text/codepage.h"

namespace velmor::packets {

std::string to_ansi(std::string_view text) {
    return text::cp1252_to_utf8(text::utf8_to_cp1252(text));
}

std::int32_t last_key(const documents::XmlNodeCollection& rows, std::string_view key) {
    const int count = rows.GetCount();
    if (count == 0) {
        return 0;
    }
    const XmlNode row = rows.GetNode(count - 1);
    if (!row.HasAttribute(key) || row.GetAttribute(key).empty()) {
        return 0;
    }
    return row.GetAttributeInt(key);
}

}  // namespace velmor::packets
