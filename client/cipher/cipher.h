#pragma once
// Settings cipher: AES-256-ECB over a 4-byte little-endian length and the zero-padded text,
// written as base64 in lines of 64 characters, each ended by CR LF. Texts are UTF-8 here and
// Windows-1252 bytes inside the cipher, so texts written by any of the programs read back alike.
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor::cipher {

// A text that cannot be enciphered or deciphered (damaged base64, short or inconsistent data,
// a character Windows-1252 cannot hold, an unreadable key file).
class CipherError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The key text of the deployment. Read from the file named by the environment variable
// VELMOR_CIPHER_KEY_FILE, else from /etc/velmor/cipher.key; its first line (without its line
// end) is the key. When the variable is unset and that file does not exist, the default key
// text of the system applies. A file that is named but cannot be read is a CipherError.
std::string deployment_key();

// Enciphers a text under a key text (its first 32 bytes count, the rest of the 32 are zero).
std::string EncriptaTexto(std::string_view plain, std::string_view key);
// Deciphers a text written by EncriptaTexto; line breaks are ignored. CipherError when the
// text is not base64, shorter than the length prefix or its length does not fit the data.
std::string DesencriptaTexto(std::string_view enciphered, std::string_view key);

// Standard base64 of bytes, CR LF after every 64 characters and at the end; empty for no bytes.
std::string CodificaBase64(std::string_view bytes);
// Bytes of a base64 text; CR and LF are ignored. Empty when the text is not base64.
std::string DecodificaBase64(std::string_view text);

}  // namespace velmor::cipher
