#pragma once
// Machine-wide key store in place of the Windows registry: keys under a root key, each with
// typed values. Key paths and value names compare without regard to case (ASCII and Latin-1
// letters); a leading or trailing "\" names the same key.
//
// The store is one UTF-8 text file, by default /var/lib/velmor/registry.ini, or the file named
// by the environment variable VELMOR_REGISTRY. Writers take an exclusive lock on "<store>.lock",
// read the store, change it and replace it by renaming a complete temporary file, so several
// processes may write at once and readers always see a whole store.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmor::registry {

enum class RootKey { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Data types of SetRegistryData.
inline constexpr int kTypeExisting = 0;  // the type the value already has
inline constexpr int kTypeString = 1;
inline constexpr int kTypeExpandString = 2;
inline constexpr int kTypeInteger = 3;  // 32-bit integer
inline constexpr int kTypeBinary = 4;   // the bytes of the value's text

// Error codes of RegistryError, those of the Windows system.
inline constexpr int kErrorFileNotFound = 2;     // the key does not exist
inline constexpr int kErrorAccessDenied = 5;     // the store cannot be read or written
inline constexpr int kErrorBadPathname = 161;    // an empty or unusable key name
inline constexpr int kErrorStoreCorrupt = 1009;  // the store file is damaged
inline constexpr int kErrorCantRead = 1012;      // missing value or unreadable type
inline constexpr int kErrorCantWrite = 1013;     // the value cannot be written with that type

// Text as string and expandable string (never expanded) and binary values; integer values.
using RegistryData = std::variant<std::string, std::int32_t>;

// A failure of the key store with its system error code; what() is the system's message.
class RegistryError : public std::runtime_error {
  public:
    explicit RegistryError(int code);
    int code() const { return code_; }

  private:
    int code_;
};

// The store file in use: $VELMOR_REGISTRY, else /var/lib/velmor/registry.ini.
std::filesystem::path store_path();

// Reads a value. RegistryError kErrorFileNotFound when the key does not exist,
// kErrorCantRead when the value does not.
void GetRegistryData(RootKey root, std::string_view key_path, RegistryData& value,
                     std::string_view value_name);

// A value as text: a text value as it is, an integer value in decimal ("-12"). The errors of
// GetRegistryData.
std::string GetRegistryText(RootKey root, std::string_view key_path, std::string_view value_name);

// Writes a value, creating the key when missing. data_type is one of kType...; an unknown
// type, or kTypeExisting for a value that does not exist yet, is RegistryError kErrorCantWrite
// (the key is created all the same). A text written as kTypeInteger must be an integer text
// (text::ConversionError otherwise); an integer written as text is written in decimal.
void SetRegistryData(RootKey root, std::string_view key_path, const RegistryData& value,
                     int data_type, std::string_view value_name);

// The names of the key's direct subkeys, sorted without regard to case (as the system's
// registry enumerates them). RegistryError kErrorFileNotFound when the key does not exist.
std::vector<std::string> ListRegistrySubkeys(RootKey root, std::string_view key_path);

// Deletes a key with its values and every key below it. RegistryError kErrorFileNotFound when
// the key does not exist; a root key cannot be deleted (kErrorBadPathname).
void DeleteRegistryKey(RootKey root, std::string_view key_path);

}  // namespace velmor::registry
