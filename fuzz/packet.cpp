// Received game messages: a Packet or UDPPacket over the input's bytes, then the reads (and the
// writes and conversions that share the buffer) in the order the input picks. A failed read or
// write must leave Position, Size and the bytes as they were.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "net/d_bit_converter.h"
#include "net/packet.h"
#include "net/udp_packet.h"

namespace {

using Tessel::DBitConverter;
using Tessel::Packet;
using Tessel::UDPPacket;

// A copy of the packet's visible state, taken before each operation and compared after one that
// threw. It owns its bytes, so later writes to the packet cannot change it.
struct Snapshot {
    int32_t position;
    int32_t size;
    std::vector<uint8_t> bytes;

    explicit Snapshot(const Packet& packet)
        : position(packet.Position()),
          size(packet.Size()),
          bytes(packet.Buffer().begin(), packet.Buffer().end()) {}
    bool operator==(const Snapshot&) const = default;
};

// Runs one conversion on a copy of the packet's data, so the packet itself is not touched. Cases 0
// to 3 pass the vector, 4 to 7 a pointer that may be null, and 8 is the round trip. All four
// choices are read up front, so each case uses the same input.
void Convert(tessel_fuzz::FuzzInput& in, const Packet& packet) {
    const uint8_t which = in.Byte() % 9;
    // The signed cast turns byte 255 into -1, so start runs from -128 to 127 and covers offsets
    // before the data and past its end. The round trip uses the same number as its value.
    const int32_t start = static_cast<int8_t>(in.Byte());
    const bool asc = in.Bool();
    std::vector<uint8_t> bytes = packet.GetData();
    const std::vector<uint8_t>* maybe = in.Bool() ? &bytes : nullptr;
    switch (which) {
        case 0:
            DBitConverter::ToInt(bytes, start, asc);
            break;
        case 1:
            DBitConverter::ToShort(bytes, start, asc);
            break;
        case 2:
            DBitConverter::ToLong(bytes, start, asc);
            break;
        case 3:
            DBitConverter::ToFloat(bytes, start, asc);
            break;
        case 4:
            DBitConverter::ToInt(maybe, start, asc);
            break;
        case 5:
            DBitConverter::ToShort(maybe, start, asc);
            break;
        case 6:
            DBitConverter::ToLong(maybe, start, asc);
            break;
        case 7:
            DBitConverter::ToFloat(maybe, start, asc);
            break;
        default: {
            // What the writer makes, the reader must give back.
            int32_t value = DBitConverter::ToInt(DBitConverter::GetBytes(start, asc), 0, asc);
            if (value != start) {
                tessel_fuzz::Fail("DBitConverter int32 round trip");
            }
            break;
        }
    }
}

// One operation of the input's choice.
void Operate(tessel_fuzz::FuzzInput& in, Packet& packet, UDPPacket* udp) {
    // Values 22 and 23 have no case of their own and go to Convert with the default.
    switch (in.Byte() % 24) {
        case 0:
            packet.readByte();
            return;
        case 1:
            packet.readShort();
            return;
        case 2:
            packet.readInt();
            return;
        case 3:
            packet.readLong();
            return;
        case 4:
            packet.readFloat();
            return;
        case 5:
            packet.readUUID();
            return;
        case 6:
            packet.readString();
            return;
        case 7:
            packet.readUTFP();
            return;
        // The result lies between -64 and 447: an input of 600 leaves 88 after the remainder and
        // gives position 24. Negative positions are included on purpose of the arithmetic, not by
        // overflow.
        case 8:
            // Near the buffer, so that a write never asks for gigabytes.
            packet.SetPosition(static_cast<int16_t>(in.Integer<uint16_t>() % 512) - 64);
            return;
        case 9:
            packet.writeByte(in.Byte());
            return;
        case 10:
            packet.writeShort(in.Integer<int16_t>());
            return;
        case 11:
            packet.writeInt(in.Integer<int32_t>());
            return;
        case 12:
            packet.writeLong(in.Integer<int64_t>());
            return;
        // The float is built from raw bits, so NaN, infinities and denormals occur too. Copying
        // the bytes avoids reading an integer through a float pointer, which the language does not
        // allow.
        case 13: {
            auto bits = in.Integer<uint32_t>();
            float value;
            static_assert(sizeof value == sizeof bits);
            __builtin_memcpy(&value, &bits, sizeof value);
            packet.writeFloat(value);
            return;
        }
        case 14:
            packet.writeString(in.PieceText(64));
            // Both names refer to the same object. Calling through udp starts the lookup in
            // UDPPacket, so a version declared there is chosen even if the function is not
            // virtual.
            return;
        case 15:
            if (udp != nullptr) {
                udp->BeginPacket(in.Byte());
            } else {
                packet.BeginPacket(in.Byte());
            }
            return;
        case 16:
            if (udp != nullptr) {
                udp->SetPacketId(in.Byte());
            } else {
                packet.SetPacketId(in.Byte());
            }
            return;
        case 17:
            packet.EndPacket();
            return;
        case 18:
            if (udp != nullptr) {
                udp->setUDPId(in.Integer<int32_t>());
            }
            return;
        // Reading from the copy may throw, and the caller then compares the original with its
        // snapshot, so a failed read on the copy must not move the original either.
        case 19: {
            auto copy = packet.Copy();
            if (copy->Position() != packet.Position() || copy->Size() != packet.Size()) {
                tessel_fuzz::Fail("Packet::Copy changed Position or Size");
            }
            copy->readString();
            return;
        }
        case 20:
            // A negative Size counts as 0, and a packet without a buffer is exempt from the
            // comparison.
            if (packet.GetData().size() != static_cast<size_t>(std::max(packet.Size(), 0)) &&
                packet.HasBuffer()) {
                tessel_fuzz::Fail("GetData is not Size bytes");
            }
            return;
        case 21:
            packet.EnsureCapacity(in.Byte());
            return;
        default:
            Convert(in, packet);
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    tessel_fuzz::FuzzInput in(data, size);
    const uint8_t kind = in.Byte() % 4;
    std::vector<uint8_t> bytes = in.Piece(4096);
    std::unique_ptr<Packet> packet;
    UDPPacket* udp = nullptr;
    try {
        switch (kind) {
            case 0:
                packet = std::make_unique<Packet>(std::move(bytes));
                break;
            case 1: {
                // The raw pointer is taken before ownership moves into packet. Moving a unique_ptr
                // leaves the object where it is, so udp stays valid as long as packet holds it.
                auto made = std::make_unique<UDPPacket>(std::move(bytes));
                udp = made.get();
                packet = std::move(made);
                break;
            }
            case 2:
                packet = std::make_unique<Packet>(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                break;
            default:
                // Only the length of the piece matters here: 70 bytes give the argument 6, and the
                // range is 0 to 63.
                packet = std::make_unique<Packet>(static_cast<int32_t>(bytes.size() % 64));
                break;
        }
    } catch (const std::exception&) {
        return 0;
    }
    // The loop ends when the input is used up, and the cap of 256 steps limits the work, since
    // each step copies the whole buffer into a snapshot.
    for (int step = 0; step < 256 && !in.Empty(); ++step) {
        Snapshot before(*packet);
        try {
            Operate(in, *packet, udp);
        } catch (const std::exception&) {
            // The comparison is made only after an exception, because an operation that succeeds
            // may well change the packet. Input bytes already taken as arguments are not given
            // back.
            if (!(Snapshot(*packet) == before)) {
                tessel_fuzz::Fail("a failed packet operation changed the packet");
            }
        }
    }
    return 0;
}
