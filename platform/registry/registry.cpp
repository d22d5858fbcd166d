/*
 * Keeps a registry of keys and values in one UTF-8 text file. A public call turns its root and
 * path into a full key, parses the whole file into a Store and, if it changes something, writes
 * the whole Store back. Writers hold WriterLock from before the load until after the save, so that
 * one cannot overwrite another's change; readers take no lock and rely on the file being replaced
 * by a rename. Names are compared through fold, while the stored spelling is kept for output.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/files/files.h"
#include "platform/text/numbers.h"

namespace velmor::registry {
namespace {

constexpr std::string_view kDefaultStore = "/var/lib/velmor/registry.ini";
constexpr std::string_view kHeader = "; Velmor key store (UTF-8)\n";
// Used by save only when there is no old file whose bits can be kept.
constexpr auto kNewStoreMode = std::filesystem::perms::owner_read |
                               std::filesystem::perms::owner_write |
                               std::filesystem::perms::group_read;

std::string_view message_for(int code) {
    switch (code) {
        case kErrorFileNotFound:
            return "El sistema no puede encontrar el archivo especificado.";
        case kErrorAccessDenied:
            return "Acceso denegado.";
        case kErrorBadPathname:
            return "La ruta de acceso especificada no es válida.";
        case kErrorStoreCorrupt:
            return "La base de datos del Registro de configuración está dañada.";
        case kErrorCantRead:
            return "No se puede leer la clave del Registro de configuración.";
        // Any code without a case of its own gets this text, kErrorCantWrite included.
        default:
            return "No se puede escribir la clave del Registro de configuración.";
    }
}

// ---- names ----

// Case folding for comparisons: ASCII letters and the Latin-1 letters (U+00C0..U+00DE).
std::string fold(std::string_view s) {
    // Folding replaces bytes one for one and never changes the length; ListRegistrySubkeys relies
    // on this when it uses a folded length to cut an unfolded path.
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // In UTF-8 these letters are C3 and a second byte, with the small ones 0x20 above the
            // capitals: "ñ" is C3 B1 and becomes C3 91, "Ñ". C3 B7 is the division sign, which has
            // no capital; subtracting 0x20 would turn it into the multiplication sign.
            const auto next = static_cast<unsigned char>(out[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
                out[i + 1] = static_cast<char>(next - 0x20);
            }
            // Steps over the second byte, which has been dealt with here.
            ++i;
        }
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    return fold(a) == fold(b);
}

std::string_view root_name(RootKey root) {
    switch (root) {
        case RootKey::ClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case RootKey::CurrentUser:
            return "HKEY_CURRENT_USER";
        case RootKey::Users:
            return "HKEY_USERS";
        case RootKey::CurrentConfig:
            return "HKEY_CURRENT_CONFIG";
        case RootKey::LocalMachine:
            // Shares the return below the switch, which also serves a value outside the
            // enumeration.
            break;
    }
    return "HKEY_LOCAL_MACHINE";
}

// "HKEY_...\A\B" for a root and a path with or without leading and trailing "\".
std::string full_key(RootKey root, std::string_view path) {
    while (!path.empty() && path.front() == '\\') {
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    std::string out(root_name(root));
    // An empty path, or one of backslashes only, names the root itself.
    if (path.empty()) {
        return out;
    }
    out.push_back('\\');
    // Stands for the separator just written. Two backslashes in a row inside the path would mean
    // an empty key name and are refused.
    char previous = '\\';
    for (const char c : path) {
        // Control characters are refused because the path is written unescaped on a header line,
        // where a line break would split it.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || (c == '\\' && previous == '\\')) {
            throw RegistryError(kErrorBadPathname);
        }
        out.push_back(c);
        previous = c;
    }
    return out;
}

// ---- model ----

enum class Kind { String, ExpandString, Integer, Binary };

struct Value {
    std::string name;
    Kind kind = Kind::String;
    std::string text;  // string, expandable string and binary data
    std::int32_t number = 0;
};

struct Key {
    std::string path;  // "HKEY_...\A\B" as first written
    std::vector<Value> values;

    // The pointer is valid only until values grows.
    Value* find(std::string_view name) {
        for (auto& v : values) {
            if (same_name(v.name, name)) {
                return &v;
            }
        }
        return nullptr;
    }
};

struct Store {
    std::vector<Key> keys;

    // Finds keys stored under this exact path. For a key known only through a key below it the
    // result is null although exists() is true. Adding to keys invalidates the pointer.
    Key* find(std::string_view path) {
        const std::string folded = fold(path);
        for (auto& k : keys) {
            if (fold(k.path) == folded) {
                return &k;
            }
        }
        return nullptr;
    }

    // A key exists when it or a key below it is stored; a root key always exists.
    bool exists(std::string_view path) const {
        if (path.find('\\') == std::string_view::npos) {
            return true;
        }
        const std::string folded = fold(path);
        for (const auto& k : keys) {
            const std::string other = fold(k.path);
            // The character after the common part must be a backslash; otherwise a stored "...\AB"
            // would make "...\A" exist.
            if (other == folded || (other.size() > folded.size() && other.starts_with(folded) &&
                                    other[folded.size()] == '\\')) {
                return true;
            }
        }
        return false;
    }
};

// ---- text form ----
// [HKEY_LOCAL_MACHINE\SOFTWARE\X]
// "Name"="text"   "Name"=expand:"text"   "Name"=dword:0000000c   "Name"=hex:41,00,ff
// In quoted texts "\" and """ are escaped with "\", and control bytes are written as \xHH.

constexpr std::string_view kHexDigits = "0123456789abcdef";

// Escaping control bytes keeps every quoted text on one line, which parse needs because it splits
// at line breaks before it looks at quotes. A line feed is written as \x0a; bytes from 0x80 up
// pass unchanged, so UTF-8 stays readable.
void append_quoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out.push_back(kHexDigits[u >> 4]);
            out.push_back(kHexDigits[u & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

std::string to_text(const Store& store) {
    std::string out(kHeader);
    for (const auto& key : store.keys) {
        out += "\n[" + key.path + "]\n";
        for (const auto& v : key.values) {
            append_quoted(out, v.name);
            out.push_back('=');
            switch (v.kind) {
                case Kind::String:
                    append_quoted(out, v.text);
                    break;
                case Kind::ExpandString:
                    out += "expand:";
                    append_quoted(out, v.text);
                    break;
                case Kind::Integer: {
                    // Taken as unsigned so that negative numbers give their two's complement
                    // digits: 12 is written as 0000000c and -1 as ffffffff. The shifts run from
                    // the highest digit, 28, down to 0, which gives eight digits each time.
                    out += "dword:";
                    const auto n = static_cast<std::uint32_t>(v.number);
                    for (int shift = 28; shift >= 0; shift -= 4) {
                        out.push_back(kHexDigits[(n >> shift) & 0xF]);
                    }
                    break;
                }
                case Kind::Binary:
                    out += "hex:";
                    for (std::size_t i = 0; i < v.text.size(); ++i) {
                        const auto u = static_cast<unsigned char>(v.text[i]);
                        if (i > 0) {
                            out.push_back(',');
                        }
                        out.push_back(kHexDigits[u >> 4]);
                        out.push_back(kHexDigits[u & 0xF]);
                    }
                    break;
            }
            out.push_back('\n');
        }
    }
    return out;
}

[[noreturn]] void corrupt() {
    throw RegistryError(kErrorStoreCorrupt);
}

int hex_value(char c) {
    // Capital digits are accepted when reading, though to_text writes small ones. Anything else
    // ends in corrupt().
    const auto pos = kHexDigits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
    if (pos == std::string_view::npos) {
        corrupt();
    }
    return static_cast<int>(pos);
}

// Reads a quoted text at the start of s and removes it from s.
std::string read_quoted(std::string_view& s) {
    if (s.empty() || s.front() != '"') {
        corrupt();
    }
    std::string out;
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= s.size()) {
            corrupt();
        }
        const char c = s[i];
        if (c == '"') {
            break;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash must be followed by "x" and two digits, a quote or another backslash; other
        // escapes and a text that ends here count as damage.
        if (++i >= s.size()) {
            corrupt();
        }
        if (s[i] == 'x') {
            // i is at the "x", so both digits must lie within s. For \x0a the byte is 0 * 16 + 10
            // = 10.
            if (i + 2 >= s.size()) {
                corrupt();
            }
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else if (s[i] == '"' || s[i] == '\\') {
            out.push_back(s[i]);
        } else {
            corrupt();
        }
    }
    // i is at the closing quote; what follows it is left for the caller to check.
    s.remove_prefix(i + 1);
    return out;
}

Value parse_value(std::string_view line) {
    Value v;
    v.name = read_quoted(line);
    if (line.empty() || line.front() != '=') {
        corrupt();
    }
    line.remove_prefix(1);
    if (line.starts_with("\"")) {
        v.kind = Kind::String;
        v.text = read_quoted(line);
    } else if (line.starts_with("expand:")) {
        line.remove_prefix(7);
        v.kind = Kind::ExpandString;
        v.text = read_quoted(line);
    } else if (line.starts_with("dword:")) {
        line.remove_prefix(6);
        // Exactly eight digits are required, so n cannot overflow its 32 bits.
        if (line.size() != 8) {
            corrupt();
        }
        std::uint32_t n = 0;
        for (const char c : line) {
            n = n * 16 + static_cast<std::uint32_t>(hex_value(c));
        }
        v.kind = Kind::Integer;
        // Reverses the cast in to_text: ffffffff becomes -1 again.
        v.number = static_cast<std::int32_t>(n);
        line = {};
    } else if (line.starts_with("hex:")) {
        line.remove_prefix(4);
        v.kind = Kind::Binary;
        // Each step covers two digits and a comma: "41,00,ff" is read at 0, 3 and 6. The checks
        // refuse half a pair, a separator other than a comma and a comma at the very end. Nothing
        // after "hex:" is valid and gives empty data.
        for (std::size_t i = 0; i < line.size(); i += 3) {
            if (i + 2 > line.size() || (i + 2 < line.size() && line[i + 2] != ',') ||
                i + 3 == line.size()) {
                corrupt();
            }
            v.text.push_back(static_cast<char>(hex_value(line[i]) * 16 + hex_value(line[i + 1])));
        }
        line = {};
    } else {
        corrupt();
    }
    // Catches characters after a closing quote. The dword and hex branches have checked their
    // whole rest and empty line themselves.
    if (!line.empty()) {
        corrupt();
    }
    return v;
}

Store parse(std::string_view text) {
    Store store;
    Key* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // "[]" is too short: a header needs at least one character between its brackets.
            if (line.size() < 3 || line.back() != ']') {
                corrupt();
            }
            const std::string_view path = line.substr(1, line.size() - 2);
            // A key whose header appears again continues the first one, so its values are merged.
            current = store.find(path);
            if (current == nullptr) {
                store.keys.push_back(Key{std::string(path), {}});
                // push_back may move the keys, so the pointer is taken afresh from the new last
                // element.
                current = &store.keys.back();
            }
            continue;
        }
        // A value line before the first header belongs to no key.
        if (current == nullptr) {
            corrupt();
        }
        Value v = parse_value(line);
        // When a name is repeated within a key the last line wins, and its spelling replaces the
        // earlier one.
        if (Value* old = current->find(v.name)) {
            *old = std::move(v);
        } else {
            current->values.push_back(std::move(v));
        }
    }
    return store;
}

// ---- file ----

class Fd {
  public:
    // Takes over the descriptor and closes it at the end. A negative number, from a failed open,
    // is kept so that ok() can report it.
    explicit Fd(int fd) : fd_(fd) {}
    // Not copyable, since two owners would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_;
};

int code_for_errno(int err, int fallback) {
    // Missing rights and a read-only file system are reported as access denied whatever the
    // operation; other errors take the code the caller chose.
    return err == EACCES || err == EPERM || err == EROFS ? kErrorAccessDenied : fallback;
}

// The store as stored; a missing file is an empty store.
Store load(const std::filesystem::path& path, int failure_code) {
    std::optional<std::string> text;
    try {
        text = files::read_file(path);
    } catch (const std::system_error& e) {
        throw RegistryError(code_for_errno(e.code().value(), failure_code));
    }
    return text ? parse(*text) : Store{};
}

// Replaces the store as a whole, keeping the old file's permission bits.
void save(const std::filesystem::path& path, const Store& store) {
    auto mode = kNewStoreMode;
    // Errors are not reported: if the status cannot be read, exists() is false and the mode for a
    // new store is used.
    std::error_code ignored;
    const auto status = std::filesystem::status(path, ignored);
    if (std::filesystem::exists(status)) {
        // The write puts a new file in place of the old one, so the permission bits have to be
        // carried over explicitly.
        mode = status.permissions();
    }
    try {
        files::write_file_atomic(path, to_text(store), mode);
    } catch (const std::system_error& e) {
        throw RegistryError(code_for_errno(e.code().value(), kErrorCantWrite));
    }
}

// Exclusive lock of the store's writers, on "<store>.lock".
class WriterLock {
  public:
    // The lock is on a file of its own because save renames a new file over the store: a lock on
    // the store would stay with the replaced inode, and the next writer would lock a different
    // one. O_CLOEXEC keeps the descriptor, and the lock with it, out of programs started by exec.
    explicit WriterLock(const std::filesystem::path& store)
        : fd_(::open((store.string() + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
        if (!fd_.ok()) {
            throw RegistryError(code_for_errno(errno, kErrorCantWrite));
        }
        // Waits until the other writer is done. A signal can interrupt the wait, which is then
        // started again.
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                // fd_ is already constructed, so its destructor closes the file when this throws.
                throw RegistryError(code_for_errno(errno, kErrorCantWrite));
            }
        }
    }

  private:
    Fd fd_;  // closing the descriptor releases the lock
};

// nullopt means that no kind can be chosen: the type is unknown, or kTypeExisting was given for a
// value that is not there yet.
std::optional<Kind> kind_for_type(int data_type, const Value* existing) {
    switch (data_type) {
        case kTypeExisting:
            if (existing != nullptr) {
                return existing->kind;
            }
            return std::nullopt;
        case kTypeString:
            return Kind::String;
        case kTypeExpandString:
            return Kind::ExpandString;
        case kTypeInteger:
            return Kind::Integer;
        case kTypeBinary:
            return Kind::Binary;
        default:
            return std::nullopt;
    }
}

std::string as_text(const RegistryData& value) {
    if (const auto* s = std::get_if<std::string>(&value)) {
        return *s;
    }
    // A number stored under a text or binary kind is written as its digits.
    return text::format_int(std::get<std::int32_t>(value));
}

std::int32_t as_integer(const RegistryData& value) {
    if (const auto* n = std::get_if<std::int32_t>(&value)) {
        return *n;
    }
    return text::parse_document_int(std::get<std::string>(value));
}

}  // namespace

RegistryError::RegistryError(int code)
    : std::runtime_error(std::string(message_for(code))), code_(code) {}

std::filesystem::path store_path() {
    // Read at each call, so a change of the variable takes effect on the next one. An empty
    // variable counts as unset.
    const char* named = std::getenv("VELMOR_REGISTRY");
    return named != nullptr && *named != '\0' ? std::filesystem::path(named)
                                              : std::filesystem::path(kDefaultStore);
}

void GetRegistryData(RootKey root, std::string_view key_path, RegistryData& value,
                     std::string_view value_name) {
    const std::string path = full_key(root, key_path);
    Store store = load(store_path(), kErrorCantRead);
    // Two failures are told apart: a key that does not exist gives kErrorFileNotFound, while a
    // missing value gives kErrorCantRead, also when the key exists only through a key below it and
    // find returns null.
    if (!store.exists(path)) {
        throw RegistryError(kErrorFileNotFound);
    }
    Key* key = store.find(path);
    const Value* found = key != nullptr ? key->find(value_name) : nullptr;
    if (found == nullptr) {
        throw RegistryError(kErrorCantRead);
    }
    if (found->kind == Kind::Integer) {
        value = found->number;
    } else {
        // Expandable strings come back as stored, with nothing expanded, and binary data as its
        // raw bytes.
        value = found->text;
    }
}

std::string GetRegistryText(RootKey root, std::string_view key_path, std::string_view value_name) {
    RegistryData data;
    GetRegistryData(root, key_path, data, value_name);
    if (const auto* text = std::get_if<std::string>(&data)) {
        return *text;
    }
    return text::format_int(std::get<std::int32_t>(data));
}

void SetRegistryData(RootKey root, std::string_view key_path, const RegistryData& value,
                     int data_type, std::string_view value_name) {
    const std::string path = full_key(root, key_path);
    // Taken once, so that lock, load and save concern the same file.
    const std::filesystem::path file = store_path();
    // Must come before the load: a store read without the lock could be out of date by the time it
    // is saved, and saving it would undo another writer's change.
    const WriterLock lock(file);
    Store store = load(file, kErrorCantWrite);
    Key* key = store.find(path);
    const bool created = key == nullptr;
    if (created) {
        // Only this key is stored. Its parents need no entry, as Store::exists derives them from
        // the path.
        store.keys.push_back(Key{path, {}});
        key = &store.keys.back();
    }
    try {
        Value* existing = key->find(value_name);
        const std::optional<Kind> kind = kind_for_type(data_type, existing);
        if (!kind) {
            throw RegistryError(kErrorCantWrite);
        }
        // The new value is completed before the old one is touched, so a failed conversion leaves
        // the old one as it was.
        Value v{std::string(value_name), *kind, {}, 0};
        if (*kind == Kind::Integer) {
            v.number = as_integer(value);
        } else {
            v.text = as_text(value);
        }
        if (existing != nullptr) {
            // The name keeps the spelling it was first stored with, even if the caller writes it
            // differently.
            v.name = existing->name;
            *existing = std::move(v);
        } else {
            key->values.push_back(std::move(v));
        }
    } catch (...) {
        // As with the system's registry, the key stays created when the value fails.
        if (created) {
            // A key that was there before has not changed at this point, so only a new one needs
            // writing.
            save(file, store);
        }
        throw;
    }
    save(file, store);
}

std::vector<std::string> ListRegistrySubkeys(RootKey root, std::string_view key_path) {
    const std::string path = full_key(root, key_path);
    Store store = load(store_path(), kErrorCantRead);
    if (!store.exists(path)) {
        throw RegistryError(kErrorFileNotFound);
    }
    // The closing backslash leaves out the key itself and neighbours whose names merely begin the
    // same way.
    const std::string prefix = fold(path) + "\\";
    std::vector<std::string> names;
    for (const auto& k : store.keys) {
        if (!fold(k.path).starts_with(prefix)) {
            continue;
        }
        // For "...\SOFTWARE" a stored "...\SOFTWARE\X\Y" leaves "X\Y", and the name listed is "X",
        // even if X has no entry of its own.
        const std::string rest = k.path.substr(prefix.size());
        std::string name = rest.substr(0, rest.find('\\'));
        // Several stored keys can lie under one subkey, with differing case; the spelling met
        // first is kept.
        const bool known = std::any_of(names.begin(), names.end(),
                                       [&](const std::string& n) { return same_name(n, name); });
        if (!known) {
            names.push_back(std::move(name));
        }
    }
    // Ordered by folded bytes, so case does not matter and names starting with an accented letter
    // come after those starting with A to Z.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return fold(a) < fold(b); });
    return names;
}

void DeleteRegistryKey(RootKey root, std::string_view key_path) {
    const std::string path = full_key(root, key_path);
    // A full key without a backslash is a root, which cannot be deleted.
    if (path.find('\\') == std::string::npos) {
        throw RegistryError(kErrorBadPathname);
    }
    const std::filesystem::path file = store_path();
    const WriterLock lock(file);
    Store store = load(file, kErrorCantWrite);
    if (!store.exists(path)) {
        throw RegistryError(kErrorFileNotFound);
    }
    const std::string folded = fold(path);
    // Removes the key with its values and everything below it, by the same backslash test as
    // Store::exists. A parent that existed only through these keys disappears with them.
    std::erase_if(store.keys, [&](const Key& k) {
        const std::string other = fold(k.path);
        return other == folded || (other.size() > folded.size() && other.starts_with(folded) &&
                                   other[folded.size()] == '\\');
    });
    save(file, store);
}

}  // namespace velmor::registry
