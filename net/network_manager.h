#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/base.h"
#include "lua/value.h"

namespace Tessel {

class Packet;
class TCPSocketClient;
class UDPPacket;
class UDPSocketClient;

// The body of the bus message "DispatchMessage": one network event, the code and its packet
// (null when it was posted with none). Read it with std::any_cast<SocketEvent>.
struct SocketEvent {
    int code = 0;
    std::shared_ptr<Packet> packet;
};

// The game-server connection and its event queue (registered as "NetworkManager"). Owns the
// TCP and UDP clients and is where the network threads meet the main thread: every event is
// posted, from any thread, to one static queue, and every frame the main thread takes out what
// is queued and sends each event as "DispatchMessage".
//
// Everything but AddEvent is for the main thread.
class NetworkManager : public Manager {
  public:
    NetworkManager();
    ~NetworkManager() override;

    // The engine's call-by-name stays reachable next to the packet forms below.
    using engine::Component::SendMessage;

    // Any thread. The queue's lock is held for this one append only; the packet must not be
    // touched by the poster afterwards.
    static void AddEvent(int _event, std::shared_ptr<Packet> data);
    // Drops what is queued (a new start-up, tests).
    static void ClearEvents();
    // Events of a connection are queued under its client's source number, so that closing or
    // replacing the connection takes back whatever of it the scripts have not been given yet.
    // Numbers are never reused; AddEvent's events belong to no source and are never dropped.
    static uint64_t NewEventSource();
    static void AddSourceEvent(uint64_t source, int _event, std::shared_ptr<Packet> data);
    // The events, moved out in order, under one hold of the queue's lock.
    static void AddSourceEvents(uint64_t source, std::span<SocketEvent> events);
    static void DropSourceEvents(uint64_t source);
    // Events waiting for the next frame.
    static size_t QueuedEventCount();

    // Created on first use, the same instance afterwards.
    TCPSocketClient& SocketClient();
    UDPSocketClient& UdpSocketClient();

    void Init();
    // The scripts' network module: "Network.Start", "Network.Unload", and any function of it by
    // name (nothing happens without a script host or without the function).
    void OnInit();
    void Unload();
    void CallMethod(std::string_view func, const std::vector<lua::Value>& args);
    void SendTCPConnect(const std::string& host, int port);
    bool IsTCPConnect();
    void SendUDPConnect(const std::string& host, int port);
    // Closes the TCP connection; no event is posted for it.
    void CloseConnect();
    // Queued for the TCP send thread, or dropped while the session key is not yet known.
    void SendMessage(std::shared_ptr<Packet> packet);
    void SendMessage(std::shared_ptr<UDPPacket> packet);

  protected:
    void Awake() override;
    // Dispatches every queued event in arrival order, including those posted while
    // dispatching; then the TCP client's error check, whose event 102 waits for the next frame.
    void Update() override;
    // Closes the TCP connection. The UDP client closes when the manager is freed.
    void OnDestroy() override;

  private:
    std::unique_ptr<TCPSocketClient> socket;
    std::unique_ptr<UDPSocketClient> udpSocket;
};

}  // namespace Tessel
