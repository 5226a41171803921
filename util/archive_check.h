#pragma once

#include <string>
#include <string_view>

namespace Tessel {

// The checks an update archive passes before it is unpacked: its SHA-256 against the entry's
// "sha256", and, when the build has a signing key, its Ed25519 signature against the entry's
// "sig". Stateless; safe to call from any thread.
class ArchiveCheck {
  public:
    ArchiveCheck() = delete;

    // Lower-case hex SHA-256 of the file's bytes, read in chunks so that large archives are not
    // held in memory. Throws engine::IoError when it cannot be read.
    static std::string Sha256Hex(const std::string& path);
    // The same of bytes in memory.
    static std::string Sha256HexOf(std::string_view bytes);

    // Whether `signatureBase64` is an Ed25519 signature of the file's bytes by the key
    // `publicKeyBase64` (the raw 32-byte public key, base64). A signature that is not valid
    // base64 or not 64 bytes is simply false. Throws engine::FormatError for a key that is not
    // 32 bytes of base64, engine::IoError for a file that cannot be read.
    //
    // Ed25519 signs the message as a whole (no streaming form), so the whole file is read into
    // memory for the check.
    static bool VerifySignature(std::string_view publicKeyBase64, std::string_view signatureBase64,
                                const std::string& path);
};

}  // namespace Tessel
