/*
 * Computes SHA-256 digests as hex text and checks Ed25519 signatures, using OpenSSL's EVP
 * interface. A file's digest is built up piece by piece in one context, whereas a signature check
 * first decodes the key, then loads the whole file, then decodes the signature and verifies. A
 * problem with the key or the file throws; a problem with the signature only gives false. The
 * OpenSSL objects are held by unique_ptr, so they are released on the throwing paths too.
 */
#include "util/archive_check.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/errors.h"
#include "util/util.h"

namespace Tessel {
namespace {

constexpr size_t kPublicKeySize = 32;
constexpr size_t kSignatureSize = 64;

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Standard base64 with its padding, nothing else: no blanks, no line breaks, no stray bits in the
// last group. Whatever the setting or the server wrote in another form is not taken for a key.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
    // Padding counts towards the groups of four, so after this test a last group with padding
    // holds exactly two or three digits.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    size_t padding = 0;
    // At most two '=' count as padding. In "A===" the third one reaches Base64Value in the loop
    // and the text is refused.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        int value = Base64Value(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        // Four digits of 6 bits make 24 bits, hence three bytes; each cast keeps only the low 8
        // bits of its shift.
        if (i % 4 == 3) {
            bytes.push_back(static_cast<unsigned char>(group >> 16));
            bytes.push_back(static_cast<unsigned char>(group >> 8));
            bytes.push_back(static_cast<unsigned char>(group));
            group = 0;
        }
    }
    if (padding == 1) {
        // Three digits hold 18 bits: two bytes and 2 spare bits, which must be zero. "QUI=" leaves
        // 66824 in group, which gives the bytes 65 and 66.
        if (group & 0x3) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(group >> 10));
        bytes.push_back(static_cast<unsigned char>(group >> 2));
    } else if (padding == 2) {
        // Two digits hold 12 bits: one byte and 4 spare bits. "QQ==" leaves 1040 and gives 65,
        // while "QR==" leaves 1041 and is refused.
        if (group & 0xf) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(group >> 4));
    }
    return bytes;
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

}  // namespace

std::string ArchiveCheck::Sha256Hex(const std::string& path) {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw engine::IoError("SHA-256 is not available");
    }
    // The context carries the running state from one piece to the next, so the pieces must arrive
    // in file order. An exception from the callback also ends the reading.
    Util::ReadFileInPieces(path, [&](const char* bytes, size_t size) {
        if (EVP_DigestUpdate(context.get(), bytes, size) != 1) {
            throw engine::IoError("SHA-256 of " + path + " failed");
        }
    });
    // The buffer fits the longest digest OpenSSL has; the final call sets size to the 32 bytes
    // SHA-256 uses, and only those become hex.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) {
        throw engine::IoError("SHA-256 of " + path + " failed");
    }
    return Util::Hex({reinterpret_cast<const char*>(digest.data()), size});
}

std::string ArchiveCheck::Sha256HexOf(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
        throw engine::IoError("SHA-256 is not available");
    }
    return Util::Hex({reinterpret_cast<const char*>(digest.data()), size});
}

bool ArchiveCheck::VerifySignature(std::string_view publicKeyBase64,
                                   std::string_view signatureBase64, const std::string& path) {
    std::optional<std::vector<unsigned char>> rawKey = DecodeBase64(publicKeyBase64);
    if (!rawKey || rawKey->size() != kPublicKeySize) {
        // The size only: the key itself is a setting and stays out of messages.
        throw engine::FormatError("the update signing key is not 32 bytes of base64 (" +
                                  std::to_string(publicKeyBase64.size()) + " characters given)");
    }
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, rawKey->data(), rawKey->size()));
    if (!key) {
        throw engine::FormatError("the update signing key is not an Ed25519 public key");
    }

    // Read before the signature is decoded, so an unreadable file is reported even when the
    // signature is malformed.
    const std::string message = Util::GetFileText(path);

    std::optional<std::vector<unsigned char>> signature = DecodeBase64(signatureBase64);
    if (!signature || signature->size() != kSignatureSize) {
        return false;
    }
    DigestContext context(EVP_MD_CTX_new());
    // The digest type is null because Ed25519 does its own hashing; OpenSSL refuses a separate
    // digest for such a key.
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        throw engine::FormatError("the update signing key cannot verify");
    }
    // The call can also return 0 or a negative value; comparing with 1 turns both into false.
    bool valid = EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                                  reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size()) == 1;
    // A refused signature leaves its reason queued; other OpenSSL users of this thread must not
    // find it.
    ERR_clear_error();
    return valid;
}

}  // namespace Tessel
