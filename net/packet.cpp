/*
 * Builds and parses protocol messages in one growable byte buffer with a cursor. Writers get room
 * from Reserve, store through the pointer it returns, and then call Advance. Multi-byte readers go
 * through DBitConverter and move the cursor after the read has succeeded, so a throw leaves it in
 * place. Header stamps go to fixed offsets through HeaderAt and do not use the cursor to find
 * their place, though EndPacket derives the length from it.
 */
#include "net/packet.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/unicode.h"
#include "net/d_bit_converter.h"
#include "util/read_file_stream.h"

namespace Tessel {
namespace {

// Positions and sizes are int32_t; the limit is 64-bit so that the comparisons below are made
// without overflow.
constexpr int64_t kMaxLength = std::numeric_limits<int32_t>::max();

std::string Where(const char* operation, int32_t position) {
    return std::string("Packet::") + operation + " at position " + std::to_string(position);
}

}  // namespace

Packet::Packet() = default;

Packet::Packet(int32_t reservedSize) : ReservedSize(reservedSize) {
    // Leaves room for InitSize, so the sum in EnsureCapacity cannot overflow: the largest accepted
    // size is 2147483617.
    if (reservedSize < 0 || int64_t{reservedSize} + InitSize > kMaxLength) {
        throw engine::ArgumentError("Packet: reserved size " + std::to_string(reservedSize) +
                                    " is out of range");
    }
}

Packet::Packet(std::vector<uint8_t> bytes) {
    if (static_cast<uint64_t>(bytes.size()) > static_cast<uint64_t>(kMaxLength)) {
        throw engine::ArgumentError("Packet: " + std::to_string(bytes.size()) +
                                    " bytes do not fit a packet");
    }
    // The size has to be taken before the move empties the vector.
    size = static_cast<int32_t>(bytes.size());
    buffer.emplace(std::move(bytes));
}

Packet::Packet(std::string_view str) {
    // Half the limit keeps the doubling below within int32: 1073741823 gives 2147483646.
    if (static_cast<uint64_t>(str.size()) > static_cast<uint64_t>(kMaxLength / 2)) {
        throw engine::ArgumentError("Packet: a text of " + std::to_string(str.size()) +
                                    " bytes does not fit a packet");
    }
    const auto count = static_cast<int32_t>(str.size());
    // Five bytes of text give a capacity of 10 and a Size of 7; count + 2 is the larger only for 0
    // or 1 bytes.
    buffer.emplace(static_cast<size_t>(std::max(2 * count, count + 2)));
    uint8_t countBytes[4];
    DBitConverter::Store(countBytes, count, true);
    (*buffer)[0] = countBytes[0];
    (*buffer)[1] = countBytes[1];
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (count > 0) {
        std::memcpy(buffer->data() + 2, str.data(), str.size());
    }
    pos = size = count + 2;
}

int32_t Packet::Capability() const {
    return buffer ? static_cast<int32_t>(buffer->size()) : 0;
}

std::span<uint8_t> Packet::Buffer() {
    return buffer ? std::span<uint8_t>(*buffer) : std::span<uint8_t>();
}

std::span<const uint8_t> Packet::Buffer() const {
    return buffer ? std::span<const uint8_t>(*buffer) : std::span<const uint8_t>();
}

void Packet::EnsureCapacity(int32_t increament) {
    if (!buffer) {
        buffer.emplace(static_cast<size_t>(ReservedSize + InitSize));
        // Creating the buffer sets the cursor, so a Position set earlier is replaced by
        // ReservedSize.
        pos = size = ReservedSize;
    }
    const auto length = static_cast<int64_t>(buffer->size());
    if (length - pos < increament) {
        // With length 36, Position 34 and 4 bytes wanted, 2 are lacking: 2 / 30 + 1 is one step,
        // giving 66. Lacking exactly 30 adds two steps, as the + 1 is not a rounding up.
        const int64_t grown =
            length + int64_t{InitSize} * ((int64_t{increament} + pos - length) / InitSize + 1);
        if (grown > kMaxLength) {
            throw engine::IndexOutOfRangeError(Where("EnsureCapacity", pos) + ": " +
                                               std::to_string(increament) +
                                               " more bytes need a buffer beyond 2 GiB");
        }
        // Growth may move the storage, so pointers and spans taken earlier become invalid.
        buffer->resize(static_cast<size_t>(grown));
    }
}

uint8_t* Packet::Reserve(int32_t width, const char* operation) {
    // A negative Position would pass the room test in EnsureCapacity, since length - pos only gets
    // larger. Without a buffer it does no harm, because creation replaces it.
    if (buffer && pos < 0) {
        throw engine::IndexOutOfRangeError(Where(operation, pos) + ": negative position");
    }
    EnsureCapacity(width);
    return buffer->data() + pos;
}

// Rewriting earlier bytes leaves Size alone: with Size 20 and Position set to 6, writeInt ends at
// Position 10 and Size 20. Reserve has already bounded the sum by the buffer length, so it cannot
// overflow.
void Packet::Advance(int32_t width) {
    pos += width;
    if (pos > size) {
        size = pos;
    }
}

uint8_t* Packet::HeaderAt(int32_t offset, int32_t width, const char* operation) {
    if (!buffer) {
        throw engine::MissingBufferError(std::string("Packet::") + operation +
                                         ": the packet has no buffer (call BeginPacket first)");
    }
    // Measured against the buffer length, not Size, and never grown here.
    if (static_cast<int64_t>(buffer->size()) < int64_t{offset} + width) {
        throw engine::IndexOutOfRangeError(std::string("Packet::") + operation + ": a buffer of " +
                                           std::to_string(buffer->size()) +
                                           " bytes has no header byte " +
                                           std::to_string(offset + width - 1));
    }
    return buffer->data() + offset;
}

void Packet::BeginAt(int32_t offset, int32_t protocolCode) {
    // Asking for 0 bytes is enough to create a missing buffer.
    EnsureCapacity(0);
    // Comes before the code is stored, so a buffer that is too short throws with m_ProtocolCode
    // unchanged.
    uint8_t* at = HeaderAt(offset, 1, "BeginPacket");
    // Keeps the low byte: 300 is stored as 44.
    m_ProtocolCode = static_cast<uint8_t>(protocolCode);
    *at = m_ProtocolCode;
}

void Packet::BeginPacket(int32_t protocolCode) {
    BeginAt(5, protocolCode);
}

void Packet::SetPacketId(int32_t packetId) {
    *HeaderAt(4, 1, "SetPacketId") = static_cast<uint8_t>(packetId);
}

void Packet::EndPacket() {
    // The length leaves out its own four bytes. A default packet with one int as body stands at 10
    // and gets 6: sequence byte, code and four body bytes. A cursor moved back before this call
    // would shorten the stated length.
    DBitConverter::Store(HeaderAt(0, 4, "EndPacket"), static_cast<int32_t>(int64_t{pos} - 4), true);
}

std::vector<uint8_t> Packet::GetData() const {
    if (!buffer) {
        return {};
    }
    // Size never passes the buffer length, because Advance follows a successful Reserve; the end
    // iterator relies on that.
    return std::vector<uint8_t>(buffer->begin(), buffer->begin() + size);
}

std::shared_ptr<Packet> Packet::Copy() const {
    auto copy = std::make_shared<Packet>();
    // Copies the bytes themselves, so later writes to either packet do not show in the other.
    copy->buffer = buffer;
    copy->pos = pos;
    copy->size = size;
    return copy;
}

void Packet::writeByte(uint8_t b) {
    *Reserve(1, "writeByte") = b;
    Advance(1);
}

void Packet::writeShort(int16_t v) {
    DBitConverter::Store(Reserve(2, "writeShort"), v, true);
    Advance(2);
}

void Packet::writeInt(int32_t v) {
    DBitConverter::Store(Reserve(4, "writeInt"), v, true);
    Advance(4);
}

void Packet::writeLong(int64_t v) {
    DBitConverter::Store(Reserve(8, "writeLong"), v, true);
    Advance(8);
}

void Packet::writeFloat(float f) {
    // Converted before Reserve, so a value that throws neither creates nor grows the buffer.
    const int32_t fixed = DBitConverter::FloatToFixed(f);
    DBitConverter::Store(Reserve(4, "writeFloat"), fixed, true);
    Advance(4);
}

void Packet::writeString(std::string_view s) {
    // Leaves four bytes for the count, so count + 4 below stays within int32.
    if (static_cast<uint64_t>(s.size()) > static_cast<uint64_t>(kMaxLength - 4)) {
        throw engine::ArgumentError(Where("writeString", pos) + ": a text of " +
                                    std::to_string(s.size()) + " bytes is too long");
    }
    const auto count = static_cast<int32_t>(s.size());
    // Room for the count and the text is reserved together; a second Reserve could move the buffer
    // and leave this pointer dangling.
    uint8_t* at = Reserve(count + 4, "writeString");
    DBitConverter::Store(at, count, true);
    if (count > 0) {
        std::memcpy(at + 4, s.data(), s.size());
    }
    Advance(count + 4);
}

uint8_t Packet::readByte() {
    if (!buffer) {
        engine::Debug::LogError("Buffer Is Null !");
        throw engine::MissingBufferError(Where("readByte", pos) + ": the packet has no buffer");
    }
    if (static_cast<int64_t>(buffer->size()) - pos < 1) {
        engine::Debug::LogError("Invalid Length");
        // The cursor stays put, and the caller cannot tell this 0 from a real zero byte.
        return 0;
    }
    // The test above lets a negative position through, since subtracting it makes the remainder
    // larger.
    if (pos < 0) {
        throw engine::IndexOutOfRangeError(Where("readByte", pos) + ": negative position");
    }
    return (*buffer)[static_cast<size_t>(pos++)];
}

int16_t Packet::readShort() {
    // Bytes() is null without a buffer, which the pointer overload reports by log and exception.
    const int16_t value = DBitConverter::ToShort(Bytes(), pos, true);
    pos += 2;
    return value;
}

int32_t Packet::readInt() {
    const int32_t value = DBitConverter::ToInt(Bytes(), pos, true);
    pos += 4;
    return value;
}

int64_t Packet::readLong() {
    const int64_t value = DBitConverter::ToLong(Bytes(), pos, true);
    pos += 8;
    return value;
}

float Packet::readFloat() {
    const float value = DBitConverter::ToFloat(Bytes(), pos, true);
    pos += 4;
    return value;
}

std::string Packet::readUUID() {
    const int64_t value = DBitConverter::ToLong(Bytes(), pos, true);
    pos += 8;
    // The value is signed, so eight FF bytes read as "-1".
    return std::to_string(value);
}

std::string Packet::readString() {
    // Success here proves that a buffer exists and that Position is not negative; the code below
    // relies on both.
    const int32_t count = DBitConverter::ToInt(Bytes(), pos, true);
    const int64_t start = int64_t{pos} + 4;
    // A zero count has no terminator, and count - 1 below would wrap to a huge length.
    if (count == 0) {
        pos = static_cast<int32_t>(start);
        return {};
    }
    // The server's count includes a terminator that need not be inside the buffer.
    const int64_t end = start + count;
    // With Position 0 and count 4, the text is the 3 bytes at 4 to 6 and end is 8. A 7-byte buffer
    // is enough, and Position then ends at 8, one past it.
    if (count < 0 || end - 1 > static_cast<int64_t>(buffer->size()) || end > kMaxLength) {
        throw engine::ArgumentError(Where("readString", pos) + ": a text of " +
                                    std::to_string(count) + " bytes does not fit a buffer of " +
                                    std::to_string(buffer->size()));
    }
    const uint8_t* bytes = buffer->data() + start;
    const auto length = static_cast<size_t>(count - 1);
    // Nearly every server text is well formed: those are taken as they are, and only the others
    // go through the decoder that replaces what is malformed.
    const std::span<const uint8_t> raw(bytes, length);
    std::string text = engine::IsValidUtf8(raw)
                           ? std::string(reinterpret_cast<const char*>(bytes), length)
                           : ReadFileStream::DecodeUtf8(raw);
    pos = static_cast<int32_t>(end);
    return text;
}

std::vector<std::string> Packet::readUTFP() {
    const int32_t start = pos;
    try {
        std::vector<std::string> texts;
        texts.push_back(readString());
        // If no byte is left, readByte returns 0, so the result is the pattern alone.
        const uint8_t arguments = readByte();
        texts.reserve(size_t{arguments} + 1);
        for (int i = 0; i < arguments; ++i) {
            texts.push_back(readString());
        }
        return texts;
    } catch (...) {
        // Texts read before the failure have already moved the cursor, so it is put back to let
        // the caller see the message unread.
        pos = start;
        throw;
    }
}

}  // namespace Tessel
