/*
 * Enciphers and deciphers byte arrays with RSA, DES-CBC and AES-ECB through OpenSSL 3. The DES and
 * AES methods take a fetched cipher from the shared Library object and run it through Crypt, which
 * checks sizes, feeds the data and handles the padding. The RSA methods go through RsaCrypt, which
 * has ParseKey build a key from XML for each call. Failures surface as CryptoError, with OpenSSL's
 * reason added by WithReason where OpenSSL itself refused.
 */
#include "util/encrypt_utils.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace Tessel {
namespace {

// Adds OpenSSL's reason for the last failure, and leaves this thread's error queue empty.
std::string WithReason(std::string text) {
    // Takes the newest queued error, the one nearest to the failed call. With an empty queue the
    // text comes back unchanged.
    if (unsigned long code = ERR_peek_last_error()) {
        char reason[256];
        // Cuts a long reason to the buffer and still ends it with a zero byte, so appending it as
        // a C string works.
        ERR_error_string_n(code, reason, sizeof reason);
        text += " (";
        text += reason;
        text += ")";
    }
    ERR_clear_error();
    return text;
}

// Single DES lives in OpenSSL's legacy provider. It is loaded, with the default provider, into a
// library context of our own, so the process's default context stays as it was. Created once;
// fetched ciphers are shared by all threads, each call having its own cipher context.
class Library {
  public:
    static const Library& Get() {
        // C++ runs this initialisation once even when several threads arrive together; the others
        // wait until the constructor is done.
        static const Library library;
        return library;
    }

    OSSL_LIB_CTX* Context() const {
        // A null context must not be passed on: OpenSSL takes null to mean the process's default
        // context, which this class keeps out of.
        if (!m_context) {
            throw CryptoError("the cryptographic library context cannot be created");
        }
        return m_context;
    }
    const EVP_CIPHER* DesCbc() const { return m_desCbc; }
    // The size is in bytes, so 16 selects AES-128, 24 AES-192 and 32 AES-256. The result can also
    // be null for a valid size, when the fetch failed; Crypt checks for that.
    const EVP_CIPHER* AesEcb(size_t keySize) const {
        switch (keySize) {
            case 16:
                return m_aesEcb[0];
            case 24:
                return m_aesEcb[1];
            case 32:
                return m_aesEcb[2];
            default:
                return nullptr;
        }
    }

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

  private:
    // Does not throw when a load or fetch fails: the handle stays null and the error appears only
    // when that cipher is used. Without the legacy provider, for example, DES is refused while AES
    // goes on working.
    Library() {
        m_context = OSSL_LIB_CTX_new();
        if (m_context) {
            // Loading any provider explicitly turns off OpenSSL's automatic loading of the default
            // one, so it has to be named here for AES and RSA to be found.
            m_default = OSSL_PROVIDER_load(m_context, "default");
            m_legacy = OSSL_PROVIDER_load(m_context, "legacy");
            m_desCbc = EVP_CIPHER_fetch(m_context, "DES-CBC", nullptr);
            m_aesEcb[0] = EVP_CIPHER_fetch(m_context, "AES-128-ECB", nullptr);
            m_aesEcb[1] = EVP_CIPHER_fetch(m_context, "AES-192-ECB", nullptr);
            m_aesEcb[2] = EVP_CIPHER_fetch(m_context, "AES-256-ECB", nullptr);
        }
        // Failed loads leave entries in this thread's queue, which a later WithReason could
        // otherwise take for its own reason.
        ERR_clear_error();
    }

    // Releases in reverse order of creation: the ciphers come from the providers, and the
    // providers live in the context, so the context goes last.
    ~Library() {
        EVP_CIPHER_free(m_desCbc);
        for (EVP_CIPHER* cipher : m_aesEcb) {
            EVP_CIPHER_free(cipher);
        }
        if (m_legacy) {
            OSSL_PROVIDER_unload(m_legacy);
        }
        if (m_default) {
            OSSL_PROVIDER_unload(m_default);
        }
        OSSL_LIB_CTX_free(m_context);
    }

    OSSL_LIB_CTX* m_context = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    EVP_CIPHER* m_desCbc = nullptr;
    std::array<EVP_CIPHER*, 3> m_aesEcb{};
};

// A view of the same memory, not a copy; the text must outlive the span.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Runs one whole cipher operation in either direction. The name serves only for messages, and iv
// must be empty for a mode without one, such as ECB.
std::vector<uint8_t> Crypt(const EVP_CIPHER* cipher, std::string_view name,
                           std::span<const uint8_t> key, std::span<const uint8_t> iv,
                           std::span<const uint8_t> data, bool encrypt) {
    if (!cipher) {
        throw CryptoError(WithReason(std::string(name) + " is not available"));
    }
    auto keySize = static_cast<size_t>(EVP_CIPHER_get_key_length(cipher));
    auto ivSize = static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher));
    auto blockSize = static_cast<size_t>(EVP_CIPHER_get_block_size(cipher));
    // OpenSSL receives the key and IV as bare pointers and reads as many bytes as the cipher
    // needs, so a shorter array would be read past its end.
    if (key.size() != keySize) {
        throw CryptoError(std::string(name) + " needs a key of " + std::to_string(keySize) +
                          " bytes, not " + std::to_string(key.size()));
    }
    if (iv.size() != ivSize) {
        throw CryptoError(std::string(name) + " needs an IV of " + std::to_string(ivSize) +
                          " bytes, not " + std::to_string(iv.size()));
    }
    // Padding always adds at least one byte, so even empty input enciphers to one full block;
    // empty or uneven data cannot be a result of enciphering.
    if (!encrypt && (data.empty() || data.size() % blockSize != 0)) {
        throw CryptoError(std::string(name) + " cannot decipher " + std::to_string(data.size()) +
                          " bytes: enciphered data is a non-empty multiple of " +
                          std::to_string(blockSize) + " bytes");
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    if (!context || !EVP_CipherInit_ex2(context.get(), cipher, key.data(),
                                        ivSize ? iv.data() : nullptr, encrypt ? 1 : 0, nullptr)) {
        throw CryptoError(WithReason(std::string(name) + " cannot start"));
    }
    // Padding adds between 1 and blockSize bytes, so one spare block is enough: 16 bytes under AES
    // become 32, and 5 bytes under DES become 8.
    std::vector<uint8_t> output(data.size() + blockSize);
    size_t written = 0;
    // The cipher takes int lengths; whole blocks at a time keep the pieces aligned.
    constexpr size_t kPiece = size_t{1} << 30;
    // Pieces of 2^30 bytes fit in an int and are a multiple of both the 8-byte DES block and the
    // 16-byte AES block. Empty data skips the loop and leaves all output to the final call.
    for (size_t at = 0; at < data.size(); at += kPiece) {
        size_t piece = std::min(kPiece, data.size() - at);
        int produced = 0;
        if (!EVP_CipherUpdate(context.get(), output.data() + written, &produced, data.data() + at,
                              static_cast<int>(piece))) {
            throw CryptoError(WithReason(std::string(name) + " failed"));
        }
        // The output count can differ from the piece's size: when deciphering, OpenSSL holds back
        // the last block because it may contain the padding.
        written += static_cast<size_t>(produced);
    }
    int produced = 0;
    // Enciphering writes the padded last block here; deciphering checks the held-back block and
    // strips its padding.
    if (!EVP_CipherFinal_ex(context.get(), output.data() + written, &produced)) {
        throw CryptoError(
            WithReason(std::string(name) +
                       (encrypt ? " failed" : ": bad padding (wrong key or damaged data)")));
    }
    // Cuts off the unused tail, so that the caller gets exactly the bytes produced.
    output.resize(written + static_cast<size_t>(produced));
    return output;
}

// Decodes the Base64 value of a key element, or gives nullopt when it is malformed. Empty text
// gives an empty array, which ParseKey refuses on its own.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    // Blanks and line breaks are dropped first, since XML values are often wrapped; the length
    // test below must count only real characters.
    std::string clean;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            clean += c;
        }
    }
    if (clean.size() % 4 != 0) {
        return std::nullopt;
    }
    size_t padding = 0;
    // Counts at most two '=' characters; any further one is met in the loop as an invalid digit.
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(clean.size() / 4 * 3);
    uint32_t group = 0;
    for (size_t i = 0; i < clean.size() - padding; ++i) {
        int digit = value(clean[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<uint32_t>(digit);
        // Four digits fill 24 bits. "AQAB", a common RSA exponent, gives 0, 16, 0, 1, so group is
        // 65537 and the bytes are 1, 0, 1.
        if (i % 4 == 3) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
        }
    }
    // Three digits hold 18 bits, of which the top 16 are two bytes; two digits hold 12 bits, of
    // which the top 8 are one byte.
    if (padding == 1) {
        bytes.push_back(static_cast<uint8_t>(group >> 10));
        bytes.push_back(static_cast<uint8_t>(group >> 2));
    } else if (padding == 2) {
        bytes.push_back(static_cast<uint8_t>(group >> 4));
    }
    return bytes;
}

// The element's text inside the key, or nullopt when the key has no such element.
std::optional<std::string_view> Element(std::string_view xml, std::string_view tag) {
    // The closing '>' is part of the search, so "<D>" does not match "<DP>". It also means that a
    // tag with attributes or blanks inside is not found.
    std::string open = std::string("<").append(tag).append(">");
    std::string close = std::string("</").append(tag).append(">");
    size_t start = xml.find(open);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    start += open.size();
    size_t end = xml.find(close, start);
    if (end == std::string_view::npos) {
        throw CryptoError("the RSA key's element <" + std::string(tag) + "> is not closed");
    }
    // The view points into the caller's XML and is valid only as long as that text.
    return xml.substr(start, end - start);
}

struct BignumFree {
    // Overwrites the number before freeing it, since it may be a private part of a key.
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Builds the key from its XML key-value form; with `withPrivate` the private parts are needed.
Key ParseKey(std::string_view xml, bool withPrivate) {
    auto body = Element(xml, "RSAKeyValue");
    if (!body) {
        throw CryptoError("the RSA key is not an <RSAKeyValue> element");
    }
    // Reads one element as a big-endian number. A missing element gives null and leaves the
    // decision to the caller, while an empty, malformed or zero value throws.
    auto number = [&](std::string_view tag) -> Bignum {
        auto text = Element(*body, tag);
        if (!text) {
            return nullptr;
        }
        auto bytes = DecodeBase64(*text);
        if (!bytes || bytes->empty()) {
            throw CryptoError("the RSA key's <" + std::string(tag) + "> is not Base64");
        }
        Bignum value(BN_bin2bn(bytes->data(), static_cast<int>(bytes->size()), nullptr));
        // The decoded bytes may be private key material, so they are wiped as soon as the number
        // holds the value.
        OPENSSL_cleanse(bytes->data(), bytes->size());
        if (!value) {
            throw CryptoError(WithReason("the RSA key cannot be read"));
        }
        if (BN_is_zero(value.get())) {
            throw CryptoError("the RSA key's <" + std::string(tag) + "> is zero");
        }
        return value;
    };
    Bignum modulus = number("Modulus");
    Bignum exponent = number("Exponent");
    if (!modulus || !exponent) {
        throw CryptoError("the RSA key needs <Modulus> and <Exponent>");
    }
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(),
                                                                            &OSSL_PARAM_BLD_free);
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get())) {
        throw CryptoError(WithReason("the RSA key cannot be built"));
    }
    // The builder keeps only references to the numbers until OSSL_PARAM_BLD_to_param runs, so they
    // must live until then. This list outlives the block below; moving a Bignum into it leaves the
    // BIGNUM itself in place.
    std::vector<Bignum> privateParts;
    if (withPrivate) {
        Bignum d = number("D");
        if (!d) {
            throw CryptoError("the RSA key has no private exponent <D>");
        }
        // Pairs each XML element name with the OpenSSL parameter it fills. These values only speed
        // up the private operation, so a key may come without them.
        const std::pair<std::string_view, const char*> crtParts[] = {
            {"P", OSSL_PKEY_PARAM_RSA_FACTOR1},
            {"Q", OSSL_PKEY_PARAM_RSA_FACTOR2},
            {"DP", OSSL_PKEY_PARAM_RSA_EXPONENT1},
            {"DQ", OSSL_PKEY_PARAM_RSA_EXPONENT2},
            {"InverseQ", OSSL_PKEY_PARAM_RSA_COEFFICIENT1},
        };
        if (!OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_D, d.get())) {
            throw CryptoError(WithReason("the RSA key cannot be built"));
        }
        privateParts.push_back(std::move(d));
        size_t present = 0;
        for (auto [tag, param] : crtParts) {
            Bignum part = number(tag);
            if (part) {
                ++present;
                if (!OSSL_PARAM_BLD_push_BN(builder.get(), param, part.get())) {
                    throw CryptoError(WithReason("the RSA key cannot be built"));
                }
                privateParts.push_back(std::move(part));
            }
        }
        // With only <P> and <Q> given, present is 2 out of 5 and the key is refused.
        if (present != 0 && present != std::size(crtParts)) {
            throw CryptoError("the RSA key has only some of <P>, <Q>, <DP>, <DQ>, <InverseQ>");
        }
    }
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
        OSSL_PARAM_BLD_to_param(builder.get()), &OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(Library::Get().Context(), "RSA", nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) <= 0) {
        throw CryptoError(WithReason("the RSA key is not valid"));
    }
    return Key(key, &EVP_PKEY_free);
}

std::vector<uint8_t> RsaCrypt(std::string_view xml, std::span<const uint8_t> content,
                              bool encrypt) {
    // Encrypting needs the public half only, so private elements are looked for just when
    // decrypting.
    Key key = ParseKey(xml, !encrypt);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_pkey(Library::Get().Context(), key.get(), nullptr),
        &EVP_PKEY_CTX_free);
    // Defined before the context is checked, but called only after the checks and initialisation
    // below have passed.
    auto run = [&](uint8_t* out, size_t* size) {
        return encrypt ? EVP_PKEY_encrypt(context.get(), out, size, content.data(), content.size())
                       : EVP_PKEY_decrypt(context.get(), out, size, content.data(), content.size());
    };
    const char* what = encrypt ? "RSA encryption" : "RSA decryption";
    if (!context ||
        (encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get())) <=
            0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
        throw CryptoError(WithReason(std::string(what) + " cannot start"));
    }
    size_t size = 0;
    // With a null output the call only reports the buffer size needed, such as 256 bytes for a
    // 2048-bit key.
    if (run(nullptr, &size) <= 0) {
        throw CryptoError(WithReason(std::string(what) + " failed"));
    }
    std::vector<uint8_t> output(size);
    if (run(output.data(), &size) <= 0) {
        throw CryptoError(WithReason(std::string(what) + " failed"));
    }
    // The second call sets size to the bytes really written. A decrypted message is shorter than
    // the modulus, so the rest of the buffer is dropped.
    output.resize(size);
    return output;
}

const EVP_CIPHER* AesCipher(size_t keySize) {
    // Checked here so that a wrong key size gets its own message; the null from AesEcb would make
    // Crypt report the cipher as not available.
    if (keySize != 16 && keySize != 24 && keySize != 32) {
        throw CryptoError("AES needs a key of 16, 24 or 32 bytes, not " + std::to_string(keySize));
    }
    return Library::Get().AesEcb(keySize);
}

}  // namespace

std::vector<uint8_t> EncryptUtils::RSAEncrypt(std::string_view publickey,
                                              std::span<const uint8_t> content) {
    return RsaCrypt(publickey, content, true);
}

std::vector<uint8_t> EncryptUtils::RSADecrypt(std::string_view privatekey,
                                              std::span<const uint8_t> content) {
    return RsaCrypt(privatekey, content, false);
}

std::vector<uint8_t> EncryptUtils::DESEncrypt(std::span<const uint8_t> data,
                                              std::string_view desrgbKey,
                                              std::string_view desrgbIV) {
    // The texts' own bytes serve as key and IV, and the same pair is needed again to decipher the
    // result.
    return Crypt(Library::Get().DesCbc(), "DES-CBC", Bytes(desrgbKey), Bytes(desrgbIV), data, true);
}

std::vector<uint8_t> EncryptUtils::DESDecrypt(std::span<const uint8_t> data,
                                              std::string_view desrgbKey,
                                              std::string_view desrgbIV) {
    return Crypt(Library::Get().DesCbc(), "DES-CBC", Bytes(desrgbKey), Bytes(desrgbIV), data,
                 false);
}

std::vector<uint8_t> EncryptUtils::AESEncrypt(std::span<const uint8_t> data, std::string_view key) {
    // The IV is empty because ECB has none; Crypt would refuse any other size.
    return Crypt(AesCipher(key.size()), "AES-ECB", Bytes(key), {}, data, true);
}

std::vector<uint8_t> EncryptUtils::AESDecrypt(std::span<const uint8_t> data, std::string_view key) {
    return Crypt(AesCipher(key.size()), "AES-ECB", Bytes(key), {}, data, false);
}

}  // namespace Tessel
