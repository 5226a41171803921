#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace Tessel::pack {

// The Ed25519 private key that signs update archives, read from a PEM file (PKCS #8, as
// `openssl genpkey -algorithm ed25519` writes it). The key never appears in a message.
class SigningKey {
  public:
    // Throws PackError when the file cannot be read or holds no Ed25519 private key.
    static SigningKey LoadPem(const std::string& path);

    // The raw 32-byte public key in base64: the value of the build setting
    // "update_signing_key".
    std::string PublicKeyBase64() const;
    // The 64-byte Ed25519 signature of `message`, base64.
    std::string SignBase64(std::string_view message) const;

  private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const;
    };
    explicit SigningKey(EVP_PKEY* key) : m_key(key) {}

    std::unique_ptr<EVP_PKEY, KeyFree> m_key;
};

}  // namespace Tessel::pack
