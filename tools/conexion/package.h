#pragma once
// The files the tool needs beside it: "QvIni", "Metadatos.txt" and "qvMetadatos.fdb".
#include <filesystem>
#include <string_view>

#include "tools/conexion/descriptor.h"

namespace velmor::conexion {

// The descriptor's plain values, one a line (the packaging source, tools/conexion/QvIni.txt).
// std::invalid_argument when it holds fewer than eight lines.
Descriptor parse_descriptor_values(std::string_view text);

// Writes the three files into folder: the descriptor enciphered under key, the starting script
// and the metadata database made from the embedded sql/kxruta scripts.
void write_tool_files(const std::filesystem::path& folder, const Descriptor& descriptor,
                      std::string_view key);

}  // namespace velmor::conexion
