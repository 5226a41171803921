#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Tessel {

class UDPPacket;

// The optional datagram channel to the game server: no cipher, no connection state, no events
// of its own. Outgoing datagrams are UDPPackets stamped with the client id and a sequence byte;
// every received datagram (a 4-byte length, then the payload whose first byte is the message
// code) is posted to NetworkManager::AddEvent with that code and the payload at Position 0. A
// code-0 payload assigns the client id: the int32 behind the code byte.
//
// Requests come from the main thread; sends and receives complete on the client's own I/O
// thread, which alone touches the socket once it runs. Receiving goes on until Close: a
// malformed datagram or a receive error is logged and the next datagram is awaited.
class UDPSocketClient {
  public:
    UDPSocketClient();
    // Closes the socket.
    ~UDPSocketClient();
    UDPSocketClient(const UDPSocketClient&) = delete;
    UDPSocketClient& operator=(const UDPSocketClient&) = delete;

    // Closes a previous socket (the sequence restarts at 0 and the client id is forgotten), then
    // connects a new one to the numeric address and port and starts receiving. A failure (a
    // host that is not a numeric address, a port outside 0 to 65535) writes its message to the
    // error log and leaves the client without a socket.
    void SendConnect(const std::string& host, int port);
    // Writes the client id at offsets 4 to 7 and the sequence byte at offset 8 of the caller's
    // packet, then sends its bytes (dropped without a socket). A packet without BeginPacket
    // throws engine::MissingBufferError. Null is ignored.
    void SendMessage(const std::shared_ptr<UDPPacket>& packet);
    void WriteMessage(std::vector<uint8_t> message);
    // Closes the socket, if any, and resets the sequence and the client id. Nothing is posted.
    void Close();
    void OnRemove() { Close(); }

    bool HasSocket() const { return m_channel != nullptr; }
    int32_t UDPId() const { return m_UDPId.load(); }
    int32_t PacketId() const { return m_PacketId; }

  private:
    struct Channel;

    void StartReceive();
    void OnRead(const std::error_code& error, size_t count);
    void OnWrite(const std::error_code& error, size_t count);
    void OnReceive(std::span<const uint8_t> datagram);
    void OnReceivedMessage(std::vector<uint8_t> buff);

    std::unique_ptr<Channel> m_channel;
    int32_t m_PacketId = 0;
    // Written by the I/O thread, read by the main thread.
    std::atomic<int32_t> m_UDPId{0};
};

}  // namespace Tessel
