/*
 * Makes the packets, the byte converter and the network manager callable from Lua.
 * RegisterNetBindings runs one registration function per area on the same state, and Packet is
 * registered ahead of UDPPacket, which names it as its base. Most entries bind a C++ member
 * directly; lambdas stand in where the call needs adapting, such as choosing between the TCP and
 * UDP forms of SendMessage.
 */
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frame/base.h"
#include "lua/class.h"
#include "lua/state.h"
#include "net/d_bit_converter.h"
#include "net/network_manager.h"
#include "net/packet.h"
#include "net/udp_packet.h"
#include "script/catalogue.h"

namespace Tessel {

namespace {

void RegisterPacket(lua::State& state) {
    // Received bytes and texts are both Lua strings, so a string argument builds a received
    // message; the text form of the constructor has no reader in the game and stays C++-only.
    lua::Class<Packet>(state, "Packet")
        .Constructor<>()
        .Constructor<int32_t>()
        .Constructor<std::vector<uint8_t>>()
        .Function<&Packet::Copy>("Copy")
        .Function<&Packet::BeginPacket>("BeginPacket")
        .Function<&Packet::SetPacketId>("SetPacketId")
        .Function<&Packet::EndPacket>("EndPacket")
        .Function<&Packet::GetData>("GetData")
        .Function<&Packet::readByte>("readByte")
        .Function<&Packet::writeByte>("writeByte")
        .Function<&Packet::writeShort>("writeShort")
        .Function<&Packet::readShort>("readShort")
        .Function<&Packet::writeInt>("writeInt")
        .Function<&Packet::readInt>("readInt")
        .Function<&Packet::writeLong>("writeLong")
        .Function<&Packet::readLong>("readLong")
        .Function<&Packet::readUUID>("readUUID")
        .Function<&Packet::writeFloat>("writeFloat")
        .Function<&Packet::readFloat>("readFloat")
        .Function<&Packet::writeString>("writeString")
        .Function<&Packet::readString>("readString")
        .Function<&Packet::readUTFP>("readUTFP")
        // The whole buffer, as a string of its bytes.
        .Property("Buffer", [](const Packet& self) { return self.Buffer(); })
        .Property<&Packet::Capability>("Capability")
        .Property<&Packet::Position, &Packet::SetPosition>("Position")
        .Property<&Packet::Remaining>("Remaining")
        .Property<&Packet::Size>("Size")
        .Property<&Packet::policyId, &Packet::SetPolicyId>("policyId");

    // The read and write functions are bound on Packet alone, so a script's UDP packet gets them
    // through Base. BeginPacket and SetPacketId are bound again from UDPPacket under the same
    // script names, which keeps a script's calls alike for both kinds of packet.
    lua::Class<UDPPacket>(state, "UDPPacket")
        .Base<Packet>()
        .Constructor<>()
        .Constructor<std::vector<uint8_t>>()
        .Function<&UDPPacket::BeginPacket>("BeginPacket")
        .Function<&UDPPacket::setUDPId>("setUDPId")
        .Function<&UDPPacket::SetPacketId>("SetPacketId");
}

// The casts pick one C++ overload each, as the bare name of an overloaded function is ambiguous.
// The five GetBytes forms share one script name, so their order matters to how a number is
// matched. The reads are bound in their span form; the pointer forms are not bound here.
void RegisterBitConverter(lua::State& state) {
    using Bytes = std::vector<uint8_t>;
    using Span = std::span<const uint8_t>;
    // Whole numbers reach the int32 form first; a number with a fraction the float one.
    lua::Class<DBitConverter>(state, "DBitConverter")
        .Constructor<>()
        .StaticFunction("GetBytes", static_cast<Bytes (*)(int32_t, bool)>(&DBitConverter::GetBytes))
        .StaticFunction("GetBytes", static_cast<Bytes (*)(int16_t, bool)>(&DBitConverter::GetBytes))
        .StaticFunction("GetBytes", static_cast<Bytes (*)(int64_t, bool)>(&DBitConverter::GetBytes))
        .StaticFunction("GetBytes", static_cast<Bytes (*)(uint8_t)>(&DBitConverter::GetBytes))
        .StaticFunction("GetBytes", static_cast<Bytes (*)(float, bool)>(&DBitConverter::GetBytes))
        .StaticFunction("ToFloat",
                        static_cast<float (*)(Span, int32_t, bool)>(&DBitConverter::ToFloat))
        .StaticFunction("ToShort",
                        static_cast<int16_t (*)(Span, int32_t, bool)>(&DBitConverter::ToShort))
        .StaticFunction("ToInt",
                        static_cast<int32_t (*)(Span, int32_t, bool)>(&DBitConverter::ToInt))
        .StaticFunction("ToLong",
                        static_cast<int64_t (*)(Span, int32_t, bool)>(&DBitConverter::ToLong));
}

// AddEvent is bound as a static function because the event queue belongs to no instance. The
// CallMethod lambda takes its name and arguments by value, so they stay alive for the whole call,
// which itself takes a view and a reference.
void RegisterNetworkManager(lua::State& state) {
    // This name carries the Tessel prefix, unlike the other three classes; scripts depend on the
    // exact string.
    lua::Class<NetworkManager>(state, "Tessel.NetworkManager")
        .Base<Manager>()
        .Function<&NetworkManager::OnInit>("OnInit")
        .Function<&NetworkManager::Unload>("Unload")
        .Function("CallMethod", [](NetworkManager& self, std::string func,
                                   std::vector<lua::Value> args) { self.CallMethod(func, args); })
        .StaticFunction("AddEvent", &NetworkManager::AddEvent)
        .Function<&NetworkManager::SendTCPConnect>("SendTCPConnect")
        .Function<&NetworkManager::IsTCPConnect>("IsTCPConnect")
        .Function<&NetworkManager::SendUDPConnect>("SendUDPConnect")
        .Function<&NetworkManager::CloseConnect>("CloseConnect")
        // A UDP packet is sent over UDP, any other packet over the TCP session.
        .Function("SendMessage", [](NetworkManager& self, std::shared_ptr<Packet> packet) {
            // The argument arrives as a shared_ptr<Packet>, so overload resolution alone would
            // pick TCP even for a UDP packet; the run-time cast finds the real type. A null packet
            // makes the cast null too and takes the TCP branch.
            if (auto udp = std::dynamic_pointer_cast<UDPPacket>(packet)) {
                // The shared_ptr<UDPPacket> type selects the UDP overload. The parameter still
                // shares ownership until the lambda returns.
                self.SendMessage(std::move(udp));
            } else {
                self.SendMessage(std::move(packet));
            }
        });
}

}  // namespace

// The one function here with external linkage; the three helpers are local to the unnamed
// namespace.
void RegisterNetBindings(lua::State& state) {
    RegisterPacket(state);
    RegisterBitConverter(state);
    RegisterNetworkManager(state);
}

}  // namespace Tessel
