/*
 * Decodes typed values from bytes held in memory, moving a position forward with each successful
 * read. SetByte and LoadFile install a reader and CloseFile drops it. One-byte reads go through
 * ReadSingle and wider numbers through ReadNumber, which applies the byte order; a string is a
 * length number followed by readBytes and UTF-8 decoding. The typed reads test for a reader
 * themselves, and the helpers beneath them check the bytes left before they touch it.
 */
#include "util/read_file_stream.h"

#include <algorithm>
#include <bit>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"
#include "engine/core/unicode.h"

namespace Tessel {
namespace {

// Only logs; the calling read returns its own zero value afterwards.
void LogNoReader(std::string_view operation) {
    engine::Debug::Log(std::string(operation) + " error, no reader!");
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void ReadFileStream::SetByte(std::span<const uint8_t> bytes, ENUM_ENDIAN_MODE endian) {
    // Assigning a whole new Reader drops the old bytes and position together. The copy also lets
    // LoadFile release its asset once this returns.
    m_reader = Reader{std::vector<uint8_t>(bytes.begin(), bytes.end()), 0};
    m_endian = endian;
}

void ReadFileStream::LoadFile(std::string_view file, ENUM_ENDIAN_MODE endian) {
    auto asset = engine::Resources::LoadText(file);
    if (!asset) {
        throw engine::IoError("ReadFileStream: the packaged resource '" + std::string(file) +
                              "' cannot be loaded");
    }
    SetByte(asset->Bytes(), endian);
}

void ReadFileStream::CloseFile() {
    // m_endian keeps its last value until SetByte sets it again, so Endian() still answers after
    // closing.
    m_reader.reset();
}

std::vector<uint8_t> ReadFileStream::readAllByte() {
    if (!m_reader) {
        return {};
    }
    auto& reader = *m_reader;
    // With 10 bytes and the position at 4, this copies the last 6 and leaves the position at 10,
    // so a second call returns an empty vector.
    std::vector<uint8_t> rest(reader.bytes.begin() + static_cast<std::ptrdiff_t>(reader.position),
                              reader.bytes.end());
    reader.position = reader.bytes.size();
    return rest;
}

size_t ReadFileStream::Remaining() const {
    // The position never passes the size, because each read checks before it advances, so the
    // unsigned subtraction cannot wrap.
    return m_reader ? m_reader->bytes.size() - m_reader->position : 0;
}

std::vector<uint8_t> ReadFileStream::readBytes(size_t count) {
    // Comparing with the bytes left avoids the sum position + count, which could wrap for a huge
    // count.
    if (count > Remaining()) {
        throw engine::EndOfStreamError("ReadFileStream: " + std::to_string(count) +
                                       " bytes asked for, " + std::to_string(Remaining()) +
                                       " left");
    }
    // A count of 0 passes the check above even without a reader, so this return also keeps an
    // empty m_reader from being dereferenced.
    if (count == 0) {
        return {};
    }
    auto first = m_reader->bytes.begin() + static_cast<std::ptrdiff_t>(m_reader->position);
    m_reader->position += count;
    return {first, first + static_cast<std::ptrdiff_t>(count)};
}

uint8_t ReadFileStream::ReadSingle(std::string_view operation) {
    if (Remaining() == 0) {
        throw engine::EndOfStreamError("ReadFileStream: " + std::string(operation) +
                                       " past the end of the stream");
    }
    return m_reader->bytes[m_reader->position++];
}

uint64_t ReadFileStream::ReadNumber(size_t width, std::string_view operation) {
    size_t left = Remaining();
    if (left < width) {
        throw engine::ArgumentError("ReadFileStream: " + std::string(operation) + " needs " +
                                    std::to_string(width) + " bytes, " + std::to_string(left) +
                                    " left");
    }
    const uint8_t* bytes = m_reader->bytes.data() + m_reader->position;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        // The most significant byte is taken first in either order. For the bytes 01 02,
        // big-endian gives 0x0102 = 258, while little-endian visits index 1 and then 0 and gives
        // 0x0201 = 513. A mode other than little reads as big-endian, including an unlisted number
        // that came through intToEndian.
        size_t index = m_endian == ENUM_ENDIAN_MODE::ENUM_ENDIAN_MODE_LITTLE ? width - 1 - i : i;
        value = (value << 8) | bytes[index];
    }
    m_reader->position += width;
    return value;
}

uint8_t ReadFileStream::readByte() {
    if (!m_reader) {
        LogNoReader("readByte");
        return 0;
    }
    return ReadSingle("readByte");
}

bool ReadFileStream::readBool() {
    if (!m_reader) {
        LogNoReader("readBool");
        return false;
    }
    // Any byte other than 0 is true, not just 1.
    return ReadSingle("readBool") != 0;
}

char16_t ReadFileStream::readChar() {
    if (!m_reader) {
        LogNoReader("readChar");
        return 0;
    }
    return ReadSingle("readChar");
}

int16_t ReadFileStream::readShort() {
    if (!m_reader) {
        LogNoReader("readShort");
        return 0;
    }
    // The cast keeps the bits and reads them as two's complement: 0xFFFE becomes -2. readInt and
    // readLong rely on the same rule.
    return static_cast<int16_t>(ReadNumber(2, "readShort"));
}

uint16_t ReadFileStream::readUShort() {
    if (!m_reader) {
        LogNoReader("readUShort");
        return 0;
    }
    return static_cast<uint16_t>(ReadNumber(2, "readUShort"));
}

int32_t ReadFileStream::readInt() {
    if (!m_reader) {
        LogNoReader("readInt");
        return 0;
    }
    return static_cast<int32_t>(ReadNumber(4, "readInt"));
}

uint32_t ReadFileStream::readUInt() {
    if (!m_reader) {
        LogNoReader("readUInt");
        return 0;
    }
    return static_cast<uint32_t>(ReadNumber(4, "readUInt"));
}

int64_t ReadFileStream::readLong() {
    if (!m_reader) {
        LogNoReader("readLong");
        return 0;
    }
    return static_cast<int64_t>(ReadNumber(8, "readLong"));
}

uint64_t ReadFileStream::readULong() {
    if (!m_reader) {
        LogNoReader("readULong");
        return 0;
    }
    return ReadNumber(8, "readULong");
}

float ReadFileStream::readFloat() {
    if (!m_reader) {
        LogNoReader("readFloat");
        return 0.0f;
    }
    // The bits are reinterpreted, not converted: 0x3F800000 gives 1.0 and not 1065353216.
    // readDouble does the same with eight bytes.
    return std::bit_cast<float>(static_cast<uint32_t>(ReadNumber(4, "readFloat")));
}

double ReadFileStream::readDouble() {
    if (!m_reader) {
        LogNoReader("readDouble");
        return 0.0;
    }
    return std::bit_cast<double>(ReadNumber(8, "readDouble"));
}

std::string ReadFileStream::readString() {
    if (!m_reader) {
        LogNoReader("readString");
        return {};
    }
    auto count = static_cast<size_t>(ReadNumber(4, "readString"));
    // The cap keeps readBytes from throwing: a count of 100 with 7 bytes left returns the text of
    // those 7 and ends the stream. Fewer than four bytes for the count itself still throw in
    // ReadNumber.
    return DecodeUtf8(readBytes(std::min(count, Remaining())));
}

std::string ReadFileStream::DecodeUtf8(std::span<const uint8_t> bytes) {
    std::string text;
    // Only a starting capacity, as the text can outgrow it: one malformed byte becomes the three
    // bytes of the replacement.
    text.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        // A malformed sequence is replaced up to the first byte that cannot continue it.
        const engine::Utf8Sequence sequence = engine::NextUtf8Sequence(bytes.subspan(i));
        if (sequence.valid) {
            text.append(reinterpret_cast<const char*>(bytes.data() + i), sequence.length);
        } else {
            text.append(kReplacement);
        }
        // Valid and malformed sequences both advance by their length, so the loop ends only if
        // NextUtf8Sequence reports at least 1 for non-empty input.
        i += sequence.length;
    }
    return text;
}

}  // namespace Tessel
