#pragma once

#include <cstdint>
#include <vector>

#include "net/packet.h"

namespace Tessel {

// A packet with the UDP channel's longer header:
//   [0,4) length   [4,8) client id (setUDPId)   [8] sequence byte   [9] protocol code
//   [10,…) body
// BeginPacket and SetPacketId hide the TCP ones (they are not virtual): through a Packet
// reference they write the TCP offsets.
class UDPPacket : public Packet {
  public:
    UDPPacket();
    explicit UDPPacket(std::vector<uint8_t> bytes);

    // The code's low byte at offset 9.
    void BeginPacket(int32_t protocolCode);
    // The low byte at offset 8.
    void SetPacketId(int32_t packetId);
    // The client id assigned by the server, big-endian at offsets 4 to 7.
    void setUDPId(int32_t UDPId);
};

}  // namespace Tessel
