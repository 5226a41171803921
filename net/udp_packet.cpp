/*
 * Fills in the UDP header by writing each field at its fixed offset in the packet.
 */
#include "net/udp_packet.h"

#include <utility>

#include "net/d_bit_converter.h"

namespace Tessel {

UDPPacket::UDPPacket() {
    ReservedSize = 10;
}

UDPPacket::UDPPacket(std::vector<uint8_t> bytes) : Packet(std::move(bytes)) {
    ReservedSize = 10;
}

void UDPPacket::BeginPacket(int32_t protocolCode) {
    BeginAt(9, protocolCode);
}

void UDPPacket::SetPacketId(int32_t packetId) {
    *HeaderAt(8, 1, "SetPacketId") = static_cast<uint8_t>(packetId);
}

void UDPPacket::setUDPId(int32_t UDPId) {
    // Id 258 is stored as the bytes 0, 0, 1, 2.
    DBitConverter::Store(HeaderAt(4, 4, "setUDPId"), UDPId, true);
}

}  // namespace Tessel
