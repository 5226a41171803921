// The game-server connection's receive side: the input is the server's byte stream (handshake
// frame, then enciphered frames), fed to the TCP client's frame assembler in pieces. Whatever
// the cut, the assembler must give exactly the events, the failure and the held bytes of a
// plain one-pass reading of the stream written here from the protocol, and never touch memory
// it does not own.
//
// The first input byte is the size of the pieces (0: the whole stream at once). Pieces go in
// through Feed and through the read-in-place pair (FreeSpace, Received) in turn.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_keys.h"
#include "net/tcp_frame_assembler.h"
#include "net/tcp_socket_client.h"

namespace {

using Tessel::KeyDerivation;
using Tessel::TcpFrameAssembler;
using Tessel::TCPSocketClient;
using Event = TcpFrameAssembler::Event;
using Bytes = std::vector<uint8_t>;

struct Reading {
    std::vector<Event> events;
    bool fails = false;
    // What is left from the first frame not taken: its length field deciphered once whole.
    Bytes held;
};

// The whole stream at once, straight from the frame layout and the handshake rules.
Reading ReadWhole(const Bytes& stream, const KeyDerivation& keys) {
    Reading reading;
    std::optional<uint8_t> key;
    auto plain = [&](size_t i) { return key ? static_cast<uint8_t>(stream[i] ^ *key) : stream[i]; };
    size_t at = 0;
    while (stream.size() - at >= 4) {
        auto length =
            static_cast<int32_t>(uint32_t{plain(at)} << 24 | uint32_t{plain(at + 1)} << 16 |
                                 uint32_t{plain(at + 2)} << 8 | plain(at + 3));
        if (length <= 0 || length > TCPSocketClient::MaxFrameLength) {
            reading.fails = true;
            break;
        }
        if (stream.size() - at - 4 < static_cast<size_t>(length)) {
            break;
        }
        Event event;
        if (key) {
            for (int32_t i = 0; i < length; ++i) {
                event.payload.push_back(plain(at + 4 + static_cast<size_t>(i)));
            }
        } else {
            if (length < 5) {
                reading.fails = true;
                break;
            }
            auto seed = static_cast<int32_t>(uint32_t{stream[at + 5]} << 24 |
                                             uint32_t{stream[at + 6]} << 16 |
                                             uint32_t{stream[at + 7]} << 8 | stream[at + 8]);
            event.kind = Event::Kind::Handshake;
            event.key = TCPSocketClient::GenerateSecretKey(seed, keys);
            key = static_cast<uint8_t>(event.key);
        }
        reading.events.push_back(std::move(event));
        at += 4 + static_cast<size_t>(length);
    }
    for (size_t i = at; i < stream.size(); ++i) {
        reading.held.push_back(i - at < 4 && stream.size() - at >= 4 ? plain(i) : stream[i]);
    }
    return reading;
}

bool SameEvents(const std::vector<Event>& a, const std::vector<Event>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Event& x, const Event& y) {
        return x.kind == y.kind && x.key == y.key && x.payload == y.payload;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    tessel_fuzz::FuzzInput in(data, size);
    const size_t cut = in.Byte();
    const Bytes stream = in.Rest();
    const KeyDerivation keys = tessel_fuzz::FuzzKeys();

    TcpFrameAssembler assembler(keys);
    std::vector<Event> events;
    std::optional<std::string> failure;
    const size_t step = cut == 0 ? std::max<size_t>(stream.size(), 1) : cut;
    size_t piece = 0;
    for (size_t at = 0; at < stream.size() || at == 0; at += step, ++piece) {
        std::span<const uint8_t> bytes =
            std::span(stream).subspan(at, std::min(step, stream.size() - at));
        const size_t before = events.size();
        try {
            if (piece % 2 == 0) {
                assembler.Feed(bytes, events);
            } else {
                std::span<uint8_t> room = assembler.FreeSpace();
                if (room.size() < bytes.size()) {
                    tessel_fuzz::Fail("less room than a piece of at most 255 bytes");
                }
                std::memcpy(room.data(), bytes.data(), bytes.size());
                assembler.Received(bytes.size(), events);
            }
            if (failure) {
                tessel_fuzz::Fail("a failed assembler took more bytes");
            }
        } catch (const engine::FormatError& error) {
            if (failure && (*failure != error.what() || events.size() != before)) {
                tessel_fuzz::Fail("a failed assembler changed");
            }
            failure = error.what();
        }
        if (stream.empty()) {
            break;
        }
    }

    const Reading expected = ReadWhole(stream, keys);
    if (!SameEvents(events, expected.events)) {
        tessel_fuzz::Fail("the events differ from a reading of the whole stream");
    }
    if (failure.has_value() != expected.fails) {
        tessel_fuzz::Fail(failure ? "a valid stream was refused: " + *failure
                                  : "a stream that can never be valid was taken");
    }
    std::span<const uint8_t> held = assembler.Held();
    if (expected.fails) {
        // The bad frame stays held from its length field on, as far as it had arrived.
        if (held.size() < 4 || held.size() > expected.held.size() ||
            !std::equal(held.begin(), held.end(), expected.held.begin())) {
            tessel_fuzz::Fail("the held bytes after a failure are not the bad frame");
        }
        std::vector<Event> more;
        try {
            assembler.Feed({}, more);
            tessel_fuzz::Fail("a failed assembler took more bytes");
        } catch (const engine::FormatError&) {
        }
    } else if (!std::equal(held.begin(), held.end(), expected.held.begin(), expected.held.end())) {
        tessel_fuzz::Fail("the held bytes differ from the unfinished frame");
    }
    if (held.size() >= static_cast<size_t>(TCPSocketClient::MAX_READ)) {
        tessel_fuzz::Fail("the assembler holds a whole buffer");
    }
    return 0;
}
