#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/devserver/responder_rules.h"

namespace Tessel {
class BuildSettings;
}

// The development game server: the server side of docs/game-protocol.md, for the demo, local
// play and the tests (which run it in-process on a free port).
namespace devserver {

// The session-key derivation as the server computes it from a seed.
struct KeySchedule {
    int a = 0;
    int b = 0;
    uint32_t m = 0;

    // From the settings "key_derivation_a", "key_derivation_b" (1 to 31) and "key_derivation_m"
    // (decimal or 0x hexadecimal). Throws std::invalid_argument naming the key, never a value.
    static KeySchedule FromSettings(const Tessel::BuildSettings& settings);
    int32_t SessionKey(int32_t seed) const;
};

struct GameServerOptions {
    KeySchedule keys;
    // TCP and UDP listen on this loopback port; 0 picks a free number for both.
    uint16_t port = 30111;
    ResponderRules rules;
    // Sends the handshake as soon as a client connects. Without it, nothing is sent until
    // GameConnection::SendHandshake or SendRaw (tests that split the handshake).
    bool sendHandshake = true;
    // Logs every frame and datagram in readable form.
    bool verbose = false;
    // Keeps every frame and datagram received, for GameConnection::Frames and Datagrams.
    bool record = false;
    // Receives the log lines (from the server's thread); standard error when empty.
    std::function<void(const std::string&)> log;
};

// A frame from a client as the server read it.
struct ClientFrame {
    std::vector<uint8_t> wire;   // the bytes as they arrived, length field included
    std::vector<uint8_t> plain;  // the same bytes deciphered
    uint8_t sequence = 0;
    uint8_t code = 0;
    std::vector<uint8_t> body;
};

// A datagram from a client.
struct ClientDatagram {
    std::string from;
    std::vector<uint8_t> bytes;
    int32_t clientId = 0;
    uint8_t sequence = 0;
    uint8_t code = 0;
    std::vector<uint8_t> body;
};

struct ServerCore;
struct ConnectionState;

// One accepted TCP client. Sends are queued on the server's thread and go out in call order.
class GameConnection {
  public:
    GameConnection(std::shared_ptr<ServerCore> core, std::shared_ptr<ConnectionState> state);

    int32_t Seed() const;
    uint8_t Key() const;
    std::string Peer() const;

    // The handshake frame: length 5, a zero byte, the big-endian seed; not enciphered.
    std::vector<uint8_t> HandshakeFrame() const;
    // A frame for the payload, length field included, enciphered for this client.
    std::vector<uint8_t> Frame(std::span<const uint8_t> payload) const;

    void SendHandshake();
    void Send(std::span<const uint8_t> payload);
    void SendRaw(std::vector<uint8_t> bytes);
    // Closes the connection once what was queued before has been written.
    void Close();

    // What the client sent, when the server records.
    std::vector<ClientFrame> Frames() const;
    bool WaitForFrames(size_t count, std::chrono::milliseconds limit) const;
    bool IsClosed() const;
    bool WaitForClose(std::chrono::milliseconds limit) const;

  private:
    std::shared_ptr<ServerCore> m_core;
    std::shared_ptr<ConnectionState> m_state;
};

// Serves on its own thread from construction until Stop or destruction.
class GameServer {
  public:
    // Binds TCP and UDP on 127.0.0.1; throws std::system_error when the port is taken.
    explicit GameServer(GameServerOptions options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    void Stop();
    uint16_t Port() const;

    // The index-th accepted connection (from 0), or null when it has not come within the limit.
    std::shared_ptr<GameConnection> WaitForConnection(size_t index,
                                                      std::chrono::milliseconds limit) const;
    size_t ConnectionCount() const;
    std::vector<ClientDatagram> Datagrams() const;
    bool WaitForDatagrams(size_t count, std::chrono::milliseconds limit) const;

  private:
    std::shared_ptr<ServerCore> m_core;
};

}  // namespace devserver
