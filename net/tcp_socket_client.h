#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace Tessel {

class BuildSettings;
class Packet;

namespace detail {
struct TcpCore;
struct TcpSession;
struct TcpWorker;
}  // namespace detail

// The counts and constant that turn the handshake's seed into the session key:
// x = seed ^ (seed << a), key = x ^ (x >> b, arithmetic) ^ m, in 32-bit wrapping arithmetic.
// They are build settings shared with the game server and are never logged.
struct KeyDerivation {
    int32_t a = 0;
    int32_t b = 0;
    uint32_t m = 0;

    // Reads "key_derivation_a" and "key_derivation_b" (whole numbers from 1 to 31; 0 would make
    // every key the same) and "key_derivation_m" (decimal or 0x hexadecimal, 32 bits). A
    // missing or unusable value throws engine::ArgumentError naming the key, never the value.
    static KeyDerivation FromSettings(const BuildSettings& settings);
};

// The one TCP connection to the game server. A connection thread resolves and connects, then a
// receive thread assembles frames (4-byte big-endian length, then the payload) and a send thread
// writes the queued packets, all those queued while it was writing in its next write. The first
// frame from the server carries the seed of the one-byte session key; every later frame is
// enciphered with it: a plain XOR from the server, a chained XOR to it. Everything that happens is
// posted to NetworkManager::AddEvent as a code and a packet.
//
// The public members are for the main thread. Each connect request starts a new generation:
// its socket, buffers and queue belong to that generation alone and are shared by its threads,
// so a worker of an older generation (one that Close stopped waiting for) only ever touches its
// own, and the generation number fences off everything it would change or post. After Close()
// or a new connect request nothing of the closed connection reaches the scripts: what it had
// queued is taken back, and it queues nothing more.
//
// Packets handed to SendMessage belong to the send thread until they are written: it stamps
// the sequence byte into the packet itself.
class TCPSocketClient {
  public:
    enum class ConType : int { CLOSED = 0, CONNECTING = 1, CONNECT = 2, ERROR = 3 };
    enum class DisType : int { Exception = 0, Disconnect = 1 };
    // Read and write failures that are retried (the numbers of their socket error codes).
    enum class SOCKET_ERR : int { WSAEINTR = 10004, WSAEWOULDBLOCK = 10035 };

    static constexpr int32_t MAX_READ = 1048576;
    static constexpr int32_t MAX_WRITE = 1048576;
    // The longest frame payload that fits the receive buffer behind its length field.
    static constexpr int32_t MaxFrameLength = MAX_READ - 4;

    // The key derivation comes from the packaged build settings, read at every connect request.
    TCPSocketClient();
    // A fixed key derivation (tools, benchmarks).
    explicit TCPSocketClient(KeyDerivation keys);
    // Closes the connection.
    ~TCPSocketClient();
    TCPSocketClient(const TCPSocketClient&) = delete;
    TCPSocketClient& operator=(const TCPSocketClient&) = delete;

    // Ignored while CONNECTING. A connected or failed connection is closed first, as by
    // Close(), then a new attempt starts on a new connection thread. Unusable key-derivation
    // settings throw engine::ArgumentError before anything changes.
    void ConnectServer(const std::string& host, int port);
    // ConnectServer with AppConst::TCPSocketAddress() and AppConst::TCPSocketPort().
    void SendConnect();
    void SendConnect(const std::string& host, int port);
    // Queues the packet once the session key is known; before that it is dropped.
    void SendMessage(std::shared_ptr<Packet> packet);
    void SessionSend(std::shared_ptr<Packet> packet);
    // False without a socket, or when the socket reads as closed by the peer or failed (a look
    // that never waits); otherwise whether the connect succeeded and no read or write has
    // failed since. Data arriving, or being read by the receive thread, never makes it false.
    bool IsConnect() const;
    // The per-frame check: in ERROR, closes and posts 102 with the worker's error text. Events
    // the connection queued before it failed are still dispatched, ahead of the 102.
    void CheckError();
    void OnDisconnected(DisType dis, const std::string& msg);
    // Outside CLOSED: state ERROR with that text, for the next CheckError.
    void ChangeToError(const std::string& errorMsg);
    // Ends the connection: the workers are told to stop and the socket is shut down; each worker
    // is waited for up to 100 ms, and one still running after that ends on its own later.
    // Nothing is posted, and what the client's connections queued and the scripts have not been
    // given yet (a 102 of the error check included) is taken back, even when already CLOSED.
    void Close();
    void OnRemove() { Close(); }
    void OnRegister() {}

    ConType State() const;
    int32_t GetCurIdx() const;
    // The connect wait in milliseconds (5000); applies to the next connect request.
    int32_t SendTimeout() const { return m_SendTimeout; }
    void SetSendTimeout(int32_t milliseconds) { m_SendTimeout = milliseconds; }

    // Writes the bytes held in the receive buffer (an incomplete frame, its length field already
    // deciphered) to the error log as one line of upper-case hexadecimal pairs, and returns the
    // line. Empty without a connection.
    std::string PrintBytes() const;

    static int32_t GenerateSecretKey(int32_t seed, const KeyDerivation& keys);
    // The ciphers over [offset, end) of `data`, with the low byte of the session key. Encrypt
    // (to the server) chains: each output byte is input ^ key ^ previous output, starting from
    // the key, so the first byte is unchanged. Decrypt (from the server) XORs every byte with the
    // key. A range outside `data` throws engine::IndexOutOfRangeError.
    static void Encrypt(std::span<uint8_t> data, int32_t offset, int32_t end, uint8_t key);
    static void Decrypt(std::span<uint8_t> data, int32_t offset, int32_t end, uint8_t key);

  private:
    // Close without taking back the queued events.
    void CloseConnection();
    void StopThread(detail::TcpWorker& send, detail::TcpWorker& recv);
    void RetireConnThread();
    void ResetData();

    std::shared_ptr<detail::TcpCore> m_core;
    // The current generation's connection; null once closed.
    std::shared_ptr<detail::TcpSession> m_session;
    std::unique_ptr<detail::TcpWorker> m_ConnThread;
    std::optional<KeyDerivation> m_keys;
    std::string m_host;
    int32_t m_port = 0;
    int32_t m_SendTimeout = 5000;
};

}  // namespace Tessel
