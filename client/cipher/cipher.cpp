/*
 * Enciphers settings texts into base64 lines and back. EncriptaTexto converts the text to
 * Windows-1252, writes its length, appends the enciphered blocks and encodes the whole;
 * DesencriptaTexto runs the steps in reverse and uses the length to cut off the zero fill. Both
 * build the key with standard_key() and create a BlockCipher per call, so no state passes between
 * calls. Failures surface as CipherError, except that DecodificaBase64 answers bad input with an
 * empty string.
 */
#include "client/cipher/cipher.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/text/base64.h"
#include "platform/text/codepage.h"

namespace velmor::cipher {
namespace {

constexpr std::string_view kDefaultKey = "QUARTZEL2097";
constexpr std::string_view kDefaultKeyFile = "/etc/velmor/cipher.key";
constexpr std::size_t kBlock = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kLineChars = 64;

using Block = std::array<unsigned char, kBlock>;
using Key = std::array<unsigned char, kKeyBytes>;

// UTF-8 to the cipher's Windows-1252 bytes; refuses characters the code page would lose.
std::string to_cp1252(std::string_view utf8) {
    std::string bytes = text::utf8_to_cp1252(utf8);
    // Converting back exposes a character the code page lacks: the round trip differs from the
    // original, and the text is refused instead of altered.
    if (text::cp1252_to_utf8(bytes) != utf8) {
        throw CipherError("El texto contiene caracteres que no se pueden cifrar");
    }
    return bytes;
}

// The key block with every 4-byte group reversed: the stored key words are read
// little-endian, the AES steps then treat them most significant byte first.
Key standard_key(std::string_view key_text) {
    const std::string bytes = to_cp1252(key_text);
    Key block{};
    // The limit counts Windows-1252 bytes, so ñ takes one place, not its two UTF-8 bytes. Shorter
    // keys keep the zeros of block{}.
    for (std::size_t i = 0; i < kKeyBytes && i < bytes.size(); ++i) {
        block[i] = static_cast<unsigned char>(bytes[i]);
    }
    Key key{};
    for (std::size_t i = 0; i < kKeyBytes; ++i) {
        // (i & ~3) is the group's start and 3 - (i & 3) the mirrored place in it: i = 5 reads
        // block[4 + 3 - 1] = block[6]. The key "abc" thus begins 0, c, b, a.
        key[i] = block[(i & ~std::size_t{3}) + 3 - (i & 3)];
    }
    return key;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// One AES-256-ECB context without padding, keyed once for a whole text.
class BlockCipher {
  public:
    BlockCipher(const Key& key, bool encrypt) : ctx_(EVP_CIPHER_CTX_new()) {
        if (!ctx_ ||
            EVP_CipherInit_ex(ctx_.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr,
                              encrypt ? 1 : 0) != 1 ||
            EVP_CIPHER_CTX_set_padding(ctx_.get(), 0) != 1) {
            throw CipherError("No se pudo preparar el cifrado");
        }
    }

    Block transform(const Block& in) {
        Block out{};
        int written = 0;
        // With padding off, a full block comes out of the same call that takes it in, and no final
        // call is needed. With padding on, deciphering would hold the block back and written would
        // be 0.
        if (EVP_CipherUpdate(ctx_.get(), out.data(), &written, in.data(),
                             static_cast<int>(in.size())) != 1 ||
            written != static_cast<int>(kBlock)) {
            throw CipherError("No se pudo cifrar el bloque");
        }
        return out;
    }

  private:
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx_;
};

// Runs the cipher over data in 16-byte blocks, the last one zero-filled.
void transform_blocks(BlockCipher& cipher, std::string_view data, std::string& out) {
    // Empty data gives no block at all; 17 bytes give two, the second with 1 byte and 15 zeros.
    for (std::size_t pos = 0; pos < data.size(); pos += kBlock) {
        Block block{};
        const std::size_t n = std::min(kBlock, data.size() - pos);
        for (std::size_t i = 0; i < n; ++i) {
            block[i] = static_cast<unsigned char>(data[pos + i]);
        }
        const Block result = cipher.transform(block);
        out.append(reinterpret_cast<const char*>(result.data()), result.size());
    }
}

}  // namespace

std::string deployment_key() {
    const char* named = std::getenv("VELMOR_CIPHER_KEY_FILE");
    const std::string path = named ? std::string(named) : std::string(kDefaultKeyFile);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (named) {
            throw CipherError("No se puede leer el archivo de la clave de cifrado: " + path);
        }
        return std::string(kDefaultKey);
    }
    std::string line;
    std::getline(in, line);
    // getline() removes the LF, but a file with CR LF endings leaves the CR, which would otherwise
    // become part of the key.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::string EncriptaTexto(std::string_view plain, std::string_view key) {
    const std::string bytes = to_cp1252(plain);
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw CipherError("Texto demasiado largo para cifrar");
    }
    const auto n = static_cast<std::uint32_t>(bytes.size());
    std::string out;
    out.reserve(4 + (bytes.size() + kBlock - 1) / kBlock * kBlock);
    // Lowest byte first: a length of 300 (0x012C) is written as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((n >> shift) & 0xFFu));
    }
    BlockCipher cipher(standard_key(key), true);
    transform_blocks(cipher, bytes, out);
    return CodificaBase64(out);
}

std::string DesencriptaTexto(std::string_view enciphered, std::string_view key) {
    const std::string data = DecodificaBase64(enciphered);
    // Also catches text that is not base64, for which DecodificaBase64 returns an empty string.
    if (data.size() < 4) {
        throw CipherError("Error de lectura del texto cifrado");
    }
    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    const std::string_view body = std::string_view(data).substr(4);
    const std::size_t capacity = (body.size() + kBlock - 1) / kBlock * kBlock;
    // A negative length reads as a value above INT32_MAX.
    if (raw > static_cast<std::uint32_t>(INT32_MAX) || raw > capacity) {
        throw CipherError("Error de lectura del texto cifrado: longitud no válida");
    }
    std::string plain;
    plain.reserve(capacity);
    BlockCipher cipher(standard_key(key), false);
    transform_blocks(cipher, body, plain);
    // The check above keeps raw within the deciphered bytes, so this cannot lengthen the text.
    // Cutting by length rather than stripping zeros keeps zeros that belong to the text.
    plain.resize(raw);
    return text::cp1252_to_utf8(plain);
}

std::string CodificaBase64(std::string_view bytes) {
    const std::string flat = text::base64_encode(bytes);
    std::string out;
    out.reserve(flat.size() + 2 * (flat.size() / kLineChars + 1));
    // 49 bytes encode to 68 characters: one line of 64 and one of 4, each with its CR LF.
    for (std::size_t pos = 0; pos < flat.size(); pos += kLineChars) {
        out.append(flat, pos, kLineChars);
        out.append("\r\n");
    }
    return out;
}

std::string DecodificaBase64(std::string_view text) {
    return text::base64_decode(text);
}

}  // namespace velmor::cipher
