#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel {

// The message buffer of the game protocol. Numbers are big-endian; texts are UTF-8.
//
// An outgoing TCP message is written as BeginPacket(code), the write… fields, EndPacket():
//   [0,4) length = Position at EndPacket - 4   [4] sequence byte (SetPacketId)
//   [5] protocol code   [6,…) body
// The buffer is created by the first write or BeginPacket with ReservedSize + InitSize bytes and
// Position = Size = ReservedSize; it then grows in whole steps of InitSize, measured from
// Position (see EnsureCapacity). Size is the highest position ever written and only grows;
// Position can be set to anything, and every operation checks it against the buffer.
//
// Texts travel with two conventions: writeString sends an int32 byte count and the bytes; the
// server's texts read by readString count one trailing terminator byte, which is skipped.
//
// Failures never touch bytes outside the buffer, and a failed read or write leaves Position,
// Size and the bytes as they were:
// - readByte with no byte left in the buffer (measured against Capability, not Size) logs
//   "Invalid Length" and returns 0;
// - the other reads log and throw as DBitConverter's To… functions do ("Buffer Is Null !" with
//   engine::MissingBufferError; "Invalid Length , Current Length:…" with
//   engine::IndexOutOfRangeError); readByte without a buffer behaves like them;
// - readString with a negative count or one that runs past the buffer throws
//   engine::ArgumentError;
// - a write at a negative Position, or one that would need a buffer beyond the int32 range,
//   throws engine::IndexOutOfRangeError;
// - SetPacketId and EndPacket without a buffer throw engine::MissingBufferError; on a buffer
//   too short for the header (a packet built from a few received bytes) they and BeginPacket
//   throw engine::IndexOutOfRangeError.
//
// Packets are held by std::shared_ptr and handed between threads whole, never mutated by two
// at once; the class itself does no locking.
class Packet {
  public:
    static constexpr int32_t InitSize = 30;

    // No buffer yet; ReservedSize 6.
    Packet();
    // No buffer yet; the body starts at reservedSize (0 for the connection's event packets).
    // A negative size, or one that leaves no room for InitSize in the int32 range, throws
    // engine::ArgumentError.
    explicit Packet(int32_t reservedSize);
    // A received message: the bytes become the buffer, Position 0, Size = byte count.
    explicit Packet(std::vector<uint8_t> bytes);
    // The UTF-8 bytes of the text at offset 2, Position = Size = 2 + byte count. The two bytes in
    // front are the upper half of the text's big-endian int32 byte count, so 00 00 for every text
    // under 64 KiB. The buffer holds twice the byte count, and at least the two bytes and the
    // text, so "" gives 00 00 (capacity 2) and "a" gives 00 00 61 (capacity 3).
    explicit Packet(std::string_view str);

    virtual ~Packet() = default;
    // Copy() is the copy a packet offers; it deliberately drops the reserved size and code.
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    uint8_t policyId() const { return m_ProtocolCode; }
    void SetPolicyId(uint8_t code) { m_ProtocolCode = code; }
    int32_t Position() const { return pos; }
    void SetPosition(int32_t position) { pos = position; }
    int32_t Size() const { return size; }
    // The buffer length; 0 without a buffer.
    int32_t Capability() const;
    // Size - Position, negative when Position is beyond Size.
    int64_t Remaining() const { return int64_t{size} - pos; }
    bool HasBuffer() const { return buffer.has_value(); }
    // The bytes themselves (empty without a buffer); valid until the buffer grows.
    std::span<uint8_t> Buffer();
    std::span<const uint8_t> Buffer() const;

    // Stores the code and writes its low byte at offset 5, creating the buffer on first use.
    // Position is not reset on a packet that already has a buffer.
    void BeginPacket(int32_t protocolCode);
    // The low byte at offset 4.
    void SetPacketId(int32_t packetId);
    // Position - 4 as the int32 at offset 0: call it with Position at the end of the body.
    void EndPacket();
    // A copy of the first Size bytes; empty without a buffer.
    std::vector<uint8_t> GetData() const;
    // A new packet with this one's Position, Size and whole buffer (none if this has none), but
    // the default ReservedSize and protocol code 0.
    std::shared_ptr<Packet> Copy() const;

    // Makes room for `increament` bytes at Position. The first call creates the buffer; when
    // fewer bytes are left after Position, the buffer grows from length L to
    // L + InitSize * ((increament + Position - L) / InitSize + 1).
    void EnsureCapacity(int32_t increament);

    void writeByte(uint8_t b);
    void writeShort(int16_t v);
    void writeInt(int32_t v);
    void writeLong(int64_t v);
    // The value times 100 truncated to an int32; NaN or out of that range throws
    // engine::ArgumentError and writes nothing.
    void writeFloat(float f);
    // An int32 byte count, then the bytes as given (UTF-8), no terminator.
    void writeString(std::string_view s);

    uint8_t readByte();
    int16_t readShort();
    int32_t readInt();
    int64_t readLong();
    float readFloat();
    // An int64 as decimal text.
    std::string readUUID();
    // An int32 count L; 0 is the empty text, otherwise L - 1 bytes of UTF-8 (malformed
    // sequences read as U+FFFD) and Position advances by 4 + L.
    std::string readString();
    // A pattern text, a count byte N and N argument texts: N + 1 texts, the pattern first.
    std::vector<std::string> readUTFP();

  protected:
    // The code's low byte at `offset`; the UDP header puts it elsewhere.
    void BeginAt(int32_t offset, int32_t protocolCode);
    // `width` header bytes at `offset` of an existing buffer, for the stamps written after
    // BeginPacket.
    uint8_t* HeaderAt(int32_t offset, int32_t width, const char* operation);

    int32_t ReservedSize = 6;

  private:
    // Room for `width` bytes at Position; the caller writes them and calls Advance.
    uint8_t* Reserve(int32_t width, const char* operation);
    void Advance(int32_t width);
    const std::vector<uint8_t>* Bytes() const { return buffer ? &*buffer : nullptr; }

    std::optional<std::vector<uint8_t>> buffer;
    int32_t pos = 0;
    int32_t size = 0;
    uint8_t m_ProtocolCode = 0;
};

}  // namespace Tessel
