// Deciphering arbitrary texts must fail cleanly or give a text no longer than the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/cipher/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string bytes = velmor::cipher::DecodificaBase64(text);
    if (bytes.size() > size) {
        std::abort();
    }
    try {
        static_cast<void>(velmor::cipher::DesencriptaTexto(text, "QUARTZEL2097"));
    } catch (const velmor::cipher::CipherError&) {
    }
    return 0;
}
