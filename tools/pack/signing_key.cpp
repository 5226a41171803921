/*
 * Wraps an OpenSSL Ed25519 private key for signing archives. LoadPem parses the PEM text, wipes
 * its own copy of it and hands the key to a SigningKey, which frees it; the other two methods only
 * read that key and return base64. On failure the OpenSSL error queue is cleared, so nothing stale
 * is left for later calls.
 */
#include "tools/pack/signing_key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <vector>

#include "tools/pack/packer.h"
#include "tools/pack/source_tree.h"

namespace Tessel::pack {
namespace {

// The room is four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock
// writes: 32 bytes need 44 + 1, and 64 bytes need 88 + 1. The returned length excludes the NUL, so
// the resize drops it.
std::string Base64(const unsigned char* bytes, size_t size) {
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes,
                                  static_cast<int>(size));
    text.resize(static_cast<size_t>(written));
    return text;
}

}  // namespace

void SigningKey::KeyFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

SigningKey SigningKey::LoadPem(const std::string& path) {
    std::string text = ReadWhole(path);
    // The BIO reads straight from text without copying it, so text may be wiped only after
    // parsing.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    // A passphrase-protected key is not read: no prompt in a build step.
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(
                              bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr)
                        : nullptr;
    ERR_clear_error();
    // Done before the result is tested, so the PEM text is wiped whether or not it parsed.
    OPENSSL_cleanse(text.data(), text.size());
    if (!key) {
        throw PackError(path +
                        ": not a PEM private key (unencrypted, as 'openssl genpkey "
                        "-algorithm ed25519' writes it)");
    }
    // Ownership is taken before the type check, so the throw below still frees the key.
    SigningKey loaded(key);
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519) {
        throw PackError(path + ": the private key is not an Ed25519 key");
    }
    return loaded;
}

std::string SigningKey::PublicKeyBase64() const {
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size) != 1 || size != sizeof raw) {
        ERR_clear_error();
        throw PackError("the signing key's public half cannot be taken");
    }
    return Base64(raw, size);
}

std::string SigningKey::SignBase64(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t size = sizeof signature;
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        ERR_clear_error();
        throw PackError("the archive cannot be signed");
    }
    return Base64(signature, size);
}

}  // namespace Tessel::pack
