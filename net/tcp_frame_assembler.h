#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/tcp_socket_client.h"

namespace Tessel {

// The receive side of a game-server connection without the connection: the bytes of the
// server's stream go in as they arrive, in pieces of any size, and out come the handshake and
// each whole message, in order. The first frame is the handshake, not enciphered, whose payload
// bytes 1 to 4 are the seed of the session key; every later frame, its length field included,
// is XORed with the key's low byte. It holds at most TCPSocketClient::MAX_READ bytes, and uses
// no threads, sockets or queues, so it can be driven by a test or a fuzzer directly.
class TcpFrameAssembler {
  public:
    struct Event {
        enum class Kind { Handshake, Message };
        Kind kind = Kind::Message;
        // Handshake: the session key derived from the seed.
        int32_t key = 0;
        // Message: the deciphered payload, the message code first.
        std::vector<uint8_t> payload;
    };

    // Unusable shift counts throw engine::ArgumentError here rather than at the handshake.
    explicit TcpFrameAssembler(KeyDerivation keys);

    // Takes the bytes and appends to `events` one event for each frame they complete. A stream
    // that can never be valid (a length outside 1 to TCPSocketClient::MaxFrameLength, or a
    // handshake without a whole seed) throws engine::FormatError once the events of the frames
    // before the bad one are appended; the bad frame stays held, and every later call throws
    // the same error and takes nothing.
    void Feed(std::span<const uint8_t> bytes, std::vector<Event>& events);

    // The same in two steps, for a read straight into the buffer: the room behind the held
    // bytes (never empty before a failure), then Received with the count written there. A
    // count larger than that room throws engine::IndexOutOfRangeError.
    std::span<uint8_t> FreeSpace();
    void Received(size_t count, std::vector<Event>& events);

    // The bytes of the frame not yet complete; its length field is deciphered once it is whole.
    std::span<const uint8_t> Held() const {
        return std::span<const uint8_t>(m_RecvBuffer.get(), m_RecvSize);
    }
    bool IsGetSeek() const { return m_IsGetSeek; }
    int32_t Seek() const { return m_Seek; }

  private:
    void Reserve(size_t size);
    void Assemble(std::vector<Event>& events);
    [[noreturn]] void Fail(std::string message);

    const KeyDerivation m_keys;
    // Grows to the full size on the first read in place; Feed only takes what it needs. Left
    // uninitialised: only bytes received are ever read.
    std::unique_ptr<uint8_t[]> m_RecvBuffer;
    size_t m_capacity = 0;
    size_t m_RecvSize = 0;
    // True when the next frame's length field is still to be read.
    bool m_IsRecvAll = true;
    int32_t m_packetLen = 0;
    bool m_IsGetSeek = false;
    int32_t m_Seek = 0;
    std::optional<std::string> m_failure;
};

}  // namespace Tessel
