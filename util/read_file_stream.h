#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel {

// Reads typed values one after another from a byte array or a packaged binary resource, in the
// byte order chosen for the reader. Scripts use it for their own binary tables.
//
// Without a reader every read logs "<name> error, no reader!" and returns 0 (or "").
// Past the end: one-byte reads throw engine::EndOfStreamError; wider reads with fewer bytes left
// than their width throw engine::ArgumentError and consume nothing, so what is left can still be
// read another way; readString returns the text of the bytes that are left.
class ReadFileStream {
  public:
    enum class ENUM_ENDIAN_MODE : int { ENUM_ENDIAN_MODE_BIG = 0, ENUM_ENDIAN_MODE_LITTLE = 1 };

    // A reader over a copy of the bytes, at position 0.
    void SetByte(std::span<const uint8_t> bytes, ENUM_ENDIAN_MODE endian);
    // Reads the packaged resource `file` (engine::Resources). A missing resource throws
    // engine::IoError and leaves the reader as it was.
    void LoadFile(std::string_view file, ENUM_ENDIAN_MODE endian);
    // The mode with that number; the number is not checked.
    static ENUM_ENDIAN_MODE intToEndian(int i) { return static_cast<ENUM_ENDIAN_MODE>(i); }
    void CloseFile();
    bool isNull() const { return !m_reader; }

    // Everything from the current position to the end; empty without a reader.
    std::vector<uint8_t> readAllByte();

    uint8_t readByte();
    bool readBool();
    // The byte as a character, code 0 to 255.
    char16_t readChar();
    int16_t readShort();
    uint16_t readUShort();
    int32_t readInt();
    uint32_t readUInt();
    int64_t readLong();
    uint64_t readULong();
    float readFloat();
    double readDouble();
    // A uint32 byte count, then that many bytes of UTF-8 (malformed sequences read as U+FFFD).
    std::string readString();

    // Bytes left after the current position; 0 without a reader.
    size_t Remaining() const;
    // Exactly `count` bytes; throws engine::EndOfStreamError, consuming nothing, when fewer are
    // left or there is no reader.
    std::vector<uint8_t> readBytes(size_t count);

    ENUM_ENDIAN_MODE Endian() const { return m_endian; }

    // UTF-8 text of the bytes, each malformed sequence replaced by U+FFFD.
    static std::string DecodeUtf8(std::span<const uint8_t> bytes);

  private:
    struct Reader {
        std::vector<uint8_t> bytes;
        size_t position = 0;
    };

    // The next `width` bytes as an unsigned number in the reader's byte order.
    uint64_t ReadNumber(size_t width, std::string_view operation);
    uint8_t ReadSingle(std::string_view operation);

    std::optional<Reader> m_reader;
    ENUM_ENDIAN_MODE m_endian = ENUM_ENDIAN_MODE::ENUM_ENDIAN_MODE_BIG;
};

}  // namespace Tessel
