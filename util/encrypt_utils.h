#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Tessel {

// A cipher operation that cannot be done: a key or IV of the wrong size, a malformed key, bad
// padding, input of a length the cipher cannot take.
class CryptoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// RSA, DES and AES over byte arrays; each call returns the whole result as a new array and throws
// CryptoError when it cannot. Keys and IVs given as texts are used as their UTF-8 bytes. Safe to
// call from any thread.
class EncryptUtils {
  public:
    EncryptUtils() = delete;

    // PKCS #1 v1.5 encryption padding, one block: the content may be at most the modulus size
    // less 11 bytes. The key is the XML key-value form
    // <RSAKeyValue><Modulus>…</Modulus><Exponent>…</Exponent></RSAKeyValue> with Base64 values;
    // private parts, if present, are ignored.
    static std::vector<uint8_t> RSAEncrypt(std::string_view publickey,
                                           std::span<const uint8_t> content);
    // The key form as above with at least <D>, and either all or none of <P>, <Q>, <DP>, <DQ>,
    // <InverseQ>.
    static std::vector<uint8_t> RSADecrypt(std::string_view privatekey,
                                           std::span<const uint8_t> content);

    // DES-CBC with PKCS #7 padding; key and IV must be 8 bytes each.
    static std::vector<uint8_t> DESEncrypt(std::span<const uint8_t> data,
                                           std::string_view desrgbKey, std::string_view desrgbIV);
    static std::vector<uint8_t> DESDecrypt(std::span<const uint8_t> data,
                                           std::string_view desrgbKey, std::string_view desrgbIV);

    // AES-ECB with PKCS #7 padding; the key's size (16, 24 or 32 bytes) picks AES-128/192/256.
    static std::vector<uint8_t> AESEncrypt(std::span<const uint8_t> data, std::string_view key);
    static std::vector<uint8_t> AESDecrypt(std::span<const uint8_t> data, std::string_view key);
};

}  // namespace Tessel
