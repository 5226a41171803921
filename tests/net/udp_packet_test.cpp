/*
 * Checks the byte layout UDPPacket gives an outgoing datagram: length in bytes 0 to 3, id in 4 to
 * 7, sequence byte in 8, message code in 9, then the body. A packet is begun, filled and ended,
 * and only then stamped with id and sequence, which can be repeated on the same buffer.
 */
#include "net/udp_packet.h"

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "tests/net/hex.h"

namespace {

using net_test::FromHex;
using net_test::Hex;
using Tessel::Packet;
using Tessel::UDPPacket;

TEST(UDPPacketTest, WritesTheLongerHeader) {
    UDPPacket packet;
    packet.BeginPacket(7);
    EXPECT_EQ(packet.Position(), 10);
    EXPECT_EQ(packet.Capability(), 40);
    packet.writeInt(1);
    packet.EndPacket();
    packet.setUDPId(2);
    packet.SetPacketId(3);
    // The length counts what follows its own four bytes: id 4, sequence 1, code 1 and body 4 make
    // 0A, so the whole packet is 14 bytes.
    EXPECT_EQ(Hex(packet.GetData()), "00 00 00 0A 00 00 00 02 03 07 00 00 00 01");
    EXPECT_EQ(packet.Size(), 14);
}

TEST(UDPPacketTest, RestampingKeepsTheLastIdAndSequence) {
    UDPPacket packet;
    packet.BeginPacket(0x105);
    packet.EndPacket();
    const struct {
        int32_t udpId;
        int32_t sequence;
        const char* expected;
    } stamps[] = {
        {0, 0, "00 00 00 06 00 00 00 00 00 05"},
        {42, 255, "00 00 00 06 00 00 00 2A FF 05"},
        {-1, 256, "00 00 00 06 FF FF FF FF 00 05"},
        {0x01020304, 0x1FE, "00 00 00 06 01 02 03 04 FE 05"},
    };
    for (const auto& stamp : stamps) {
        packet.setUDPId(stamp.udpId);
        packet.SetPacketId(stamp.sequence);
        EXPECT_EQ(Hex(packet.GetData()), stamp.expected) << stamp.udpId;
    }
    EXPECT_EQ(packet.policyId(), 5);
}

TEST(UDPPacketTest, TheTcpOffsetsApplyThroughAPacketReference) {
    UDPPacket packet;
    Packet& base = packet;
    base.BeginPacket(7);
    base.SetPacketId(3);
    EXPECT_EQ(packet.Position(), 10);
    // Through the base reference the sequence lands in byte 4 and the code in byte 5, instead of 8
    // and 9.
    EXPECT_EQ(Hex(packet.GetData()), "00 00 00 00 03 07 00 00 00 00");
}

TEST(UDPPacketTest, StampsNeedABufferLongEnough) {
    UDPPacket fresh;
    EXPECT_THROW(fresh.setUDPId(1), engine::MissingBufferError);
    EXPECT_THROW(fresh.SetPacketId(1), engine::MissingBufferError);

    UDPPacket received(FromHex("00 00 00 05 00 00 00 2A"));
    EXPECT_EQ(received.Position(), 0);
    EXPECT_EQ(received.Size(), 8);
    EXPECT_EQ(received.readInt(), 5);
    EXPECT_THROW(received.SetPacketId(1), engine::IndexOutOfRangeError);
    EXPECT_THROW(received.BeginPacket(1), engine::IndexOutOfRangeError);
    // The id ends at byte 7, so it just fits these eight bytes, while the sequence at byte 8 does
    // not.
    received.setUDPId(-2);
    EXPECT_EQ(Hex(received.GetData()), "00 00 00 05 FF FF FF FE");
}

}  // namespace
