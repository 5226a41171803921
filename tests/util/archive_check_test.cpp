/*
 * Tests the hashing of archive files and the check of their Ed25519 signatures against a base64
 * public key. Keys and signatures are made afresh with OpenSSL in each test, and the archives are
 * written to a temporary directory. Together the tests fix three different outcomes: a signature
 * that does not fit, or is malformed, gives false; a malformed key throws FormatError; a file that
 * cannot be read throws IoError.
 */
#include "util/archive_check.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "tests/support/temp_dir.h"
#include "util/util.h"

namespace {

using Tessel::ArchiveCheck;
using tessel_test::TempDir;

std::string Base64(const std::string& bytes) {
    // Every 3 bytes, or part of them, become 4 characters, and EVP_EncodeBlock also writes a
    // closing NUL, which the extra 1 makes room for. A 32-byte key takes 45 characters here; the
    // returned size of 44 leaves the NUL out, and the resize drops it.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(size));
    return text;
}

// A fresh Ed25519 key pair, as the build machine holds it.
class SigningKey {
  public:
    SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
        // Key generation reports failure by a null pointer, so it is stopped here before the other
        // methods use the key.
        if (!m_key) {
            throw std::runtime_error("no Ed25519 key");
        }
    }

    std::string PublicBase64() const {
        std::string raw(32, '\0');
        // Passed in as the room available and set by the call to the bytes written.
        size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &size);
        raw.resize(size);
        return Base64(raw);
    }

    std::string SignBase64(const std::string& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
        // Ed25519 does its own hashing, so no digest may be named here, and the message has to go
        // through the one-shot EVP_DigestSign rather than in pieces.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        std::string signature(64, '\0');
        size_t size = signature.size();
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        signature.resize(size);
        return Base64(signature);
    }

  private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// Bytes that do not repeat within a read chunk, so a chunk read twice or skipped changes the hash.
std::string LargeArchive() {
    std::string bytes;
    uint32_t state = 12345;
    // The odd 17 bytes make the size no multiple of any power of two, so a reader with such a
    // chunk size must also handle a partial last chunk.
    for (size_t i = 0; i < 300 * 1024 + 17; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte because the low bits of this generator repeat after very few steps;
        // the lowest one merely alternates.
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

// Hashes the bytes in memory in a single call, giving the file-reading hash an independent result
// to match.
std::string OneShotSha256(const std::string& bytes) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return Tessel::Util::Hex({reinterpret_cast<const char*>(digest), size});
}

TEST(ArchiveCheckTest, Sha256OfKnownAndOfMultiChunkFiles) {
    TempDir dir;
    EXPECT_EQ(ArchiveCheck::Sha256Hex(dir.Write("empty.zip", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ArchiveCheck::Sha256Hex(dir.Write("abc.zip", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string large = LargeArchive();
    EXPECT_EQ(ArchiveCheck::Sha256Hex(dir.Write("large.zip", large)), OneShotSha256(large));
}

TEST(ArchiveCheckTest, UnreadableFilesAreIoErrors) {
    TempDir dir;
    const std::string key = SigningKey().PublicBase64();
    // The second path is the directory itself. On Linux a directory can often be opened for
    // reading and fails only at the read, so both kinds of failure are covered.
    for (const std::string& path : {dir.File("missing.zip"), dir.Path()}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(ArchiveCheck::Sha256Hex(path), engine::IoError);
        // The key is well formed, so the error can only be about the file, and it must not be
        // turned into a plain false.
        EXPECT_THROW(ArchiveCheck::VerifySignature(key, std::string(88, 'A'), path),
                     engine::IoError);
    }
}

TEST(ArchiveCheckTest, OnlyTheSignatureOfTheseBytesByThisKeyVerifies) {
    TempDir dir;
    SigningKey key;
    SigningKey other;
    std::string bytes = LargeArchive();
    std::string archive = dir.Write("res_13.zip", bytes);
    std::string signature = key.SignBase64(bytes);
    ASSERT_EQ(signature.size(), 88u);

    std::string tamperedBytes = bytes;
    tamperedBytes[tamperedBytes.size() / 2] ^= 0x01;
    std::string tampered = dir.Write("tampered.zip", tamperedBytes);
    std::string truncated = dir.Write("truncated.zip", bytes.substr(0, bytes.size() - 1));
    std::string flippedSignature = signature;
    // Swaps one character for another of the base64 alphabet, so the text still decodes and the
    // refusal has to come from the signature check itself.
    flippedSignature[10] = flippedSignature[10] == 'A' ? 'B' : 'A';

    struct Case {
        const char* what;
        std::string publicKey;
        std::string signature;
        std::string path;
        bool valid;
    };
    // Malformed signatures must give false, not an exception. The one ending in "!" has the usual
    // 88 characters, so a length check alone would let it through, and the one with a line break
    // would pass a decoder that skips white space.
    const Case cases[] = {
        {"the archive as signed", key.PublicBase64(), signature, archive, true},
        {"one byte changed", key.PublicBase64(), signature, tampered, false},
        {"one byte short", key.PublicBase64(), signature, truncated, false},
        {"signed by another key", other.PublicBase64(), signature, archive, false},
        {"signature changed", key.PublicBase64(), flippedSignature, archive, false},
        {"signature not base64", key.PublicBase64(), std::string(87, 'A') + "!", archive, false},
        {"signature of 63 bytes", key.PublicBase64(), Base64(std::string(63, 'x')), archive, false},
        {"signature with a line break", key.PublicBase64(),
         signature.substr(0, 60) + "\n" + signature.substr(60), archive, false},
        {"empty signature", key.PublicBase64(), "", archive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ArchiveCheck::VerifySignature(c.publicKey, c.signature, c.path), c.valid);
    }
    // An empty archive has a signature of its own.
    std::string empty = dir.Write("empty.zip", "");
    EXPECT_TRUE(ArchiveCheck::VerifySignature(key.PublicBase64(), key.SignBase64(""), empty));
    // The signature of the large archive must not carry over to a file without content.
    EXPECT_FALSE(ArchiveCheck::VerifySignature(key.PublicBase64(), signature, empty));
}

TEST(ArchiveCheckTest, AKeyThatIsNot32BytesOfBase64IsAFormatError) {
    TempDir dir;
    SigningKey key;
    std::string archive = dir.Write("res.zip", "archive");
    std::string signature = key.SignBase64("archive");
    std::string good = key.PublicBase64();
    // The encodings of 31, 32 and 33 bytes are all 44 characters long and differ only in padding,
    // so the decoded size has to be checked. The "*" takes the place of the padding sign and keeps
    // that length; the last three entries add white space or drop the padding.
    const std::string keys[] = {
        "",
        Base64(std::string(31, 'k')),
        Base64(std::string(33, 'k')),
        good.substr(0, 43) + "*",
        good + "\n",
        " " + good,
        good.substr(0, good.size() - 1),
    };
    for (const std::string& publicKey : keys) {
        SCOPED_TRACE(publicKey);
        try {
            ArchiveCheck::VerifySignature(publicKey, signature, archive);
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and fails the test as well.
            ADD_FAILURE() << "the key was taken";
        } catch (const engine::FormatError& error) {
            // An empty string is found in every text, so the search would fail for the empty key
            // whatever the message says.
            if (!publicKey.empty()) {
                EXPECT_EQ(std::string(error.what()).find(publicKey), std::string::npos)
                    << "the key was shown";
            }
        }
    }
}

}  // namespace
