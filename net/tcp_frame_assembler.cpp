/*
 * Cuts a byte stream into length-prefixed frames, held in one growable buffer. Feed copies bytes
 * in, while FreeSpace lends room for a direct read; both paths go through Received, which counts
 * the new bytes and has Assemble take out the whole frames. The length already read, the key and a
 * failure persist between calls, so a frame may arrive in pieces.
 */
#include "net/tcp_frame_assembler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/errors.h"
#include "net/d_bit_converter.h"

namespace Tessel {

namespace {

constexpr auto kCapacity = static_cast<size_t>(TCPSocketClient::MAX_READ);

}  // namespace

TcpFrameAssembler::TcpFrameAssembler(KeyDerivation keys) : m_keys(keys) {
    // The result is discarded; the call is made for its check of the shift counts.
    TCPSocketClient::GenerateSecretKey(0, keys);
}

void TcpFrameAssembler::Feed(std::span<const uint8_t> bytes, std::vector<Event>& events) {
    if (m_failure) {
        throw engine::FormatError(*m_failure);
    }
    do {
        // The room is never empty: a full buffer always holds a whole frame, which Received
        // takes out.
        Reserve(m_RecvSize + bytes.size());
        size_t count = std::min(m_capacity - m_RecvSize, bytes.size());
        // An empty input still makes one pass, and memcpy must not get its possibly null pointer.
        if (count > 0) {
            std::memcpy(m_RecvBuffer.get() + m_RecvSize, bytes.data(), count);
        }
        Received(count, events);
        bytes = bytes.subspan(count);
    } while (!bytes.empty());
}

std::span<uint8_t> TcpFrameAssembler::FreeSpace() {
    // Asking for the full capacity at once means no later call has to move the buffer.
    Reserve(kCapacity);
    return std::span<uint8_t>(m_RecvBuffer.get() + m_RecvSize, m_capacity - m_RecvSize);
}

void TcpFrameAssembler::Received(size_t count, std::vector<Event>& events) {
    if (m_failure) {
        throw engine::FormatError(*m_failure);
    }
    // Comparing with the room left, rather than adding count to m_RecvSize, cannot overflow.
    if (count > m_capacity - m_RecvSize) {
        throw engine::IndexOutOfRangeError(std::to_string(count) + " bytes received into " +
                                           std::to_string(m_capacity - m_RecvSize) +
                                           " bytes of room");
    }
    m_RecvSize += count;
    Assemble(events);
}

void TcpFrameAssembler::Reserve(size_t size) {
    if (m_capacity < size) {
        // Doubling keeps regrowth rare: from 100 bytes, a need for 120 gives 200 and a need for
        // 300 gives 300, unless kCapacity is lower.
        size_t capacity = std::min(std::max(size, m_capacity * 2), kCapacity);
        auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        if (m_RecvSize > 0) {
            std::memcpy(grown.get(), m_RecvBuffer.get(), m_RecvSize);
        }
        m_RecvBuffer = std::move(grown);
        m_capacity = capacity;
    }
}

// Frames are taken from the front; what is left moves to the start once, on a failure too, so
// that Held() is the bad frame.
void TcpFrameAssembler::Assemble(std::vector<Event>& events) {
    uint8_t* buffer = m_RecvBuffer.get();
    size_t start = 0;
    auto compact = [&] {
        if (start > 0) {
            // The ranges can overlap, hence memmove: with 12 bytes held and 5 taken, bytes 5 to 11
            // move to 0 to 6.
            std::memmove(buffer, buffer + start, m_RecvSize - start);
            m_RecvSize -= start;
        }
    };
    try {
        while (m_RecvSize - start > 3) {
            uint8_t* frame = buffer + start;
            // Read again for each frame, because a handshake earlier in the same pass may just
            // have set it.
            const auto key = static_cast<uint8_t>(m_Seek);
            if (m_IsRecvAll) {
                // Deciphered in place once per frame: the length stays readable while the
                // rest of the frame is awaited.
                if (m_IsGetSeek) {
                    for (int i = 0; i < 4; ++i) {
                        frame[i] ^= key;
                    }
                }
                m_packetLen = DBitConverter::Load<int32_t>(frame, true);
            }
            const int32_t length = m_packetLen;
            // Must precede the cast to size_t below, which would turn a negative length into a
            // huge one.
            if (length <= 0 || length > TCPSocketClient::MaxFrameLength) {
                Fail("invalid frame length " + std::to_string(length) + " (a frame holds 1 to " +
                     std::to_string(TCPSocketClient::MaxFrameLength) + " bytes)");
            }
            // With 10 bytes left and a length of 8, only 6 follow the length field, so the frame
            // waits. The cleared flag keeps the next call from XORing the length again.
            if (m_RecvSize - start - 4 < static_cast<size_t>(length)) {
                m_IsRecvAll = false;
                break;
            }
            m_IsRecvAll = true;
            Event event;
            event.payload.assign(frame + 4, frame + 4 + length);
            if (m_IsGetSeek) {
                for (uint8_t& byte : event.payload) {
                    byte ^= key;
                }
            } else {
                int32_t seed = 0;
                try {
                    seed = DBitConverter::ToInt(event.payload, 1, true);
                } catch (const engine::IndexOutOfRangeError& error) {
                    Fail(error.what());
                }
                event.kind = Event::Kind::Handshake;
                event.key = TCPSocketClient::GenerateSecretKey(seed, m_keys);
                event.payload.clear();
                m_Seek = event.key;
                m_IsGetSeek = true;
            }
            events.push_back(std::move(event));
            start += 4 + static_cast<size_t>(length);
        }
    } catch (...) {
        compact();
        throw;
    }
    compact();
}

void TcpFrameAssembler::Fail(std::string message) {
    // Stored before the throw, so that Feed and Received can refuse later input with the same
    // text.
    m_failure = std::move(message);
    throw engine::FormatError(*m_failure);
}

}  // namespace Tessel
