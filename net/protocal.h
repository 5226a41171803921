#pragma once

namespace Tessel {

// Event codes that the network clients post to the network manager's queue. The game's own
// message codes share this number space (a message is posted with its first payload byte), so
// the scripts tell them apart by value.
struct Protocal {
    // The connect attempt has completed; the packet holds the text host + ":" + port.
    static constexpr int Connect = 101;
    // A connection failed while in use; the packet holds the int16 102.
    static constexpr int Exception = 102;
    // For the scripts; the client never selects it.
    static constexpr int Disconnect = 103;
    static constexpr int Message = 104;
    // The session key has arrived; the packet has no buffer.
    static constexpr int GetKey = 105;
    static constexpr int UDPGetKey = 106;
    // The connect attempt timed out or threw; an empty packet.
    static constexpr int ConnectFail = 107;
};

// Client-to-server message codes the scripts share.
struct C2SProtocal {
    static constexpr int C2SLogin = 0;
    static constexpr int C2SRegUser = 1;
};

}  // namespace Tessel
