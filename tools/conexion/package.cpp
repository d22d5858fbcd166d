/*
 * Builds the files the tool needs beside it: the enciphered descriptor, the starting script and
 * the metadata database. The descriptor can come from plain text through parse_descriptor_values.
 */
#include "tools/conexion/package.h"

#include <sstream>
#include <stdexcept>

#include "platform/files/files.h"
#include "tools/conexion/metadata_build.h"
#include "tools/conexion/preparation.h"

namespace velmor::conexion {

Descriptor parse_descriptor_values(std::string_view text) {
    std::array<std::string, kDescriptorValues> values;
    std::istringstream in{std::string(text)};
    for (std::string& value : values) {
        // Fails when fewer than eight lines are left to read. An empty line is accepted as an
        // empty value, and lines after the eighth are ignored.
        if (!std::getline(in, value))
            throw std::invalid_argument("the descriptor needs eight values");
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
    }
    return Descriptor::from_values(values);
}

void write_tool_files(const std::filesystem::path& folder, const Descriptor& descriptor,
                      std::string_view key) {
    // Mode 0644: the owner writes, everyone reads.
    constexpr auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                          std::filesystem::perms::group_read | std::filesystem::perms::others_read;
    // Made before any file is written, so a bad script throws while the folder is still untouched.
    const MetadataContent content =
        metadata_content(erp::kxruta_scripts(), descriptor.version_table);
    files::write_file_atomic(folder / kDescriptorFile, descriptor_text(descriptor, key), mode);
    files::write_file_atomic(folder / kStartScriptFile, content.start_script, mode);
    build_metadata_database(folder / kMetadataFile, descriptor, content);
}

}  // namespace velmor::conexion
