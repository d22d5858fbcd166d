#pragma once
// The product descriptor "QvIni" beside the tool: eight values, each a settings-cipher text on
// lines 1, 3, ..., 15 (the even lines are the enciphered texts' own line ends).
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor::conexion {

inline constexpr std::string_view kDescriptorFile = "QvIni";
inline constexpr std::size_t kDescriptorValues = 8;
inline constexpr std::size_t kDescriptorValueMax = 32;  // bytes: one enciphered line

inline constexpr std::string_view kDescriptorMissing =
    "No se encontró el archivo (QvIni).\nEl programa se cerrará";
inline constexpr std::string_view kDescriptorUnreadable = "Error al accesar al archivo, ";
inline constexpr std::string_view kDescriptorDamaged =
    "El archivo QvIni tiene un error. Reinstale el programa\npara solucionar el problema";

struct Descriptor {
    std::string caption_first;   // 1
    std::string title;           // 2
    std::string caption_second;  // 3
    std::string scripts_table;   // 4: its text up to the first "_" is the objects' prefix
    std::string objects_table;   // 5
    std::string version_table;   // 6
    std::string mode;            // 7: read and kept; the tool always works in full mode
    std::string subkey;          // 8: key-store subkey under "\SOFTWARE\Travenlux\"

    // Text of value 4 up to and including its first "_" (the whole text when it has none).
    std::string prefix() const;
    // "\SOFTWARE\Travenlux\" + subkey.
    std::string registry_key() const;
    // "Conexión " + value 1 + " " + value 3.
    std::string caption() const;

    std::array<std::string, kDescriptorValues> values() const;
    static Descriptor from_values(const std::array<std::string, kDescriptorValues>& values);
};

// The file is not there, cannot be opened, or does not hold a sound descriptor.
class DescriptorError : public std::runtime_error {
  public:
    enum class Kind { Missing, Unreadable, Damaged };
    DescriptorError(Kind kind, std::string message) : runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

// Reads the descriptor under the deployment key text. Damaged also covers a table name or
// subkey that is not a plain identifier of [A-Z0-9_$], since those go into statements and
// key-store paths.
Descriptor read_descriptor(const std::filesystem::path& file, std::string_view key);

// The file's text: each value enciphered on one line and followed by an empty line.
// std::invalid_argument for a value longer than kDescriptorValueMax bytes.
std::string descriptor_text(const Descriptor& descriptor, std::string_view key);

}  // namespace velmor::conexion
