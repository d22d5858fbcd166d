/*
 * Converts the product descriptor between its enciphered file and eight plain strings. Reading
 * splits the text into lines, deciphers every second one, fills a Descriptor by position and
 * checks the names meant for SQL and key paths; writing goes the opposite way. Both need the same
 * key and the same value order.
 */
#include "tools/conexion/descriptor.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "client/cipher/cipher.h"
#include "platform/db/db.h"

namespace velmor::conexion {
namespace {

// Accepts LF and CR LF ends and keeps empty lines, since read_descriptor finds values by position:
// "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

DescriptorError damaged() {
    return DescriptorError(DescriptorError::Kind::Damaged, std::string(kDescriptorDamaged));
}

}  // namespace

std::string Descriptor::prefix() const {
    const std::size_t at = scripts_table.find('_');
    // The +1 keeps the underscore: for "AB_CD" it is found at 2 and the first 3 characters are
    // returned, "AB_".
    return at == std::string::npos ? scripts_table : scripts_table.substr(0, at + 1);
}

std::string Descriptor::registry_key() const {
    return "\\SOFTWARE\\Travenlux\\" + subkey;
}

std::string Descriptor::caption() const {
    return "Conexión " + caption_first + " " + caption_second;
}

// This order is the file's order and must stay the reverse of from_values; swapping two entries in
// just one of them would mix up fields without an error.
std::array<std::string, kDescriptorValues> Descriptor::values() const {
    return {caption_first, title,         caption_second, scripts_table,
            objects_table, version_table, mode,           subkey};
}

Descriptor Descriptor::from_values(const std::array<std::string, kDescriptorValues>& v) {
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

Descriptor read_descriptor(const std::filesystem::path& file, std::string_view key) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing a
    // filesystem error.
    if (!std::filesystem::exists(file, ec))
        throw DescriptorError(DescriptorError::Kind::Missing, std::string(kDescriptorMissing));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw DescriptorError(DescriptorError::Kind::Unreadable,
                              std::string(kDescriptorUnreadable) + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<std::string> lines = lines_of(text.str());
    std::array<std::string, kDescriptorValues> values;
    for (std::size_t i = 0; i < kDescriptorValues; ++i) {
        // Value 0 is at index 0 and value 7 at index 14, so at least 15 lines are needed. The
        // lines between are not examined.
        const std::size_t line = 2 * i;
        if (line >= lines.size() || lines[line].empty())
            throw damaged();
        try {
            values[i] = cipher::DesencriptaTexto(lines[line], key);
        } catch (const cipher::CipherError&) {
            throw damaged();
        }
    }
    Descriptor descriptor = Descriptor::from_values(values);
    // The captions, the title and the mode are free text and are not checked.
    for (const std::string* name : {&descriptor.scripts_table, &descriptor.objects_table,
                                    &descriptor.version_table, &descriptor.subkey}) {
        if (!db::is_plain_identifier(*name))
            throw damaged();
    }
    return descriptor;
}

std::string descriptor_text(const Descriptor& descriptor, std::string_view key) {
    std::string out;
    for (const std::string& value : descriptor.values()) {
        // The size counts bytes, so in UTF-8 an ñ takes two of the 32. A value spilling onto a
        // second line would shift all later ones away from their 2 * i places.
        if (value.size() > kDescriptorValueMax)
            throw std::invalid_argument("QvIni: value longer than 32 bytes: " + value);
        // The cipher ends its single line with CR LF; the empty line follows.
        out += cipher::EncriptaTexto(value, key);
        out += "\r\n";
    }
    return out;
}

}  // namespace velmor::conexion
