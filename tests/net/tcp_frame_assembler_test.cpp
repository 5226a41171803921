/*
 * Checks how a byte stream is cut into length-prefixed frames and deciphered, whatever the sizes
 * of the pieces it arrives in. The first frame is a plain handshake whose seed yields the key; the
 * later ones, length field included, are XORed with the key's low byte. Bytes enter either through
 * Feed or by filling FreeSpace and reporting the number to Received, and completed frames are
 * appended to the caller's event list. Held shows what is still waiting for the rest of its frame.
 * Small helpers build streams and turn events into text for comparison.
 */
#include "net/tcp_frame_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "tests/net/hex.h"

namespace {

using namespace net_test;
using Tessel::KeyDerivation;
using Tessel::TcpFrameAssembler;
using Tessel::TCPSocketClient;
using Event = TcpFrameAssembler::Event;

// The worked example of the protocol document: seed 0x12345678 gives the key 0x7D93CB77.
const KeyDerivation kKeys{3, 7, 0x01020304};
// The low byte of 0x7D93CB77, the one part of the key that Keyed uses.
constexpr uint8_t kKey = 0x77;
// Length 5 covers a leading 00 and the four seed bytes 12 34 56 78.
const Bytes kHandshake = FromHex("00 00 00 05 00 12 34 56 78");

// The first argument is taken by value and returned by move. A caller that moves its bytes in can
// append without copying them again, which keeps a long run of appends affordable.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Frame(const Bytes& payload) {
    // The length counts the payload and not its own four bytes, so a payload of five bytes makes a
    // frame of nine.
    auto length = static_cast<uint32_t>(payload.size());
    Bytes frame{static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    return Concat(frame, payload);
}

// What the server sends after the handshake: every byte XORed with the key.
Bytes Keyed(Bytes bytes) {
    for (uint8_t& byte : bytes) {
        byte ^= kKey;
    }
    return bytes;
}

std::string Describe(const Event& event) {
    if (event.kind == Event::Kind::Handshake) {
        char digits[16];
        // Eight padded digits after "key " make 12 characters and a terminator, which fits in the
        // 16 bytes.
        std::snprintf(digits, sizeof digits, "key %08X", static_cast<uint32_t>(event.key));
        return digits;
    }
    return "message " + Hex(event.payload);
}

// What a run of pieces through one assembler gave: the events, the error (empty when none) and
// the bytes held at the end.
struct Outcome {
    std::vector<std::string> events;
    std::string error;
    std::string held;
};

// Feeds the pieces in order. After the first error every later piece must fail the same way and
// change nothing.
Outcome FeedPieces(const std::vector<Bytes>& pieces, bool inPlace) {
    TcpFrameAssembler assembler(kKeys);
    Outcome outcome;
    std::vector<Event> events;
    for (const Bytes& piece : pieces) {
        // Taken before each piece so that a later failure can be shown to add no events and leave
        // the held bytes alone.
        size_t before = events.size();
        std::string held = Hex(assembler.Held());
        try {
            if (inPlace) {
                // The free space is asked for again for each piece, because frames delivered by
                // the previous Received change how much is free and where it starts.
                std::span<uint8_t> room = assembler.FreeSpace();
                EXPECT_GE(room.size(), piece.size());
                std::copy(piece.begin(), piece.end(), room.begin());
                assembler.Received(piece.size(), events);
            } else {
                assembler.Feed(piece, events);
            }
            // Reached only when the piece was accepted, which is no longer allowed once an error
            // has been recorded.
            EXPECT_TRUE(outcome.error.empty()) << "a failed assembler took more bytes";
        } catch (const engine::FormatError& error) {
            if (outcome.error.empty()) {
                outcome.error = error.what();
            } else {
                EXPECT_EQ(error.what(), outcome.error);
                EXPECT_EQ(events.size(), before);
                EXPECT_EQ(Hex(assembler.Held()), held);
            }
        }
    }
    for (const Event& event : events) {
        outcome.events.push_back(Describe(event));
    }
    outcome.held = Hex(assembler.Held());
    return outcome;
}

TEST(TcpFrameAssemblerTest, StreamsGiveTheSameEventsWhereverTheyAreSplit) {
    // A nine-byte frame, used without its last two bytes to show that the length is deciphered as
    // soon as it is complete while the payload stays keyed until the frame is whole.
    const Bytes partial = Keyed(Frame(FromHex("33 0A 0B 0C 0D")));
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<std::string> events;
        std::string error;  // a part of the message; empty when the stream is valid
        // At the end; for a bad stream, the bad frame from its length field to the stream's end.
        std::string held;
    };
    const std::string key = "key 7D93CB77";
    // The limits are tried from both sides. Zero and negative lengths fail, and so does 0x0FFFFD,
    // or 1048573, which with its four length bytes makes 1048577, one more than 1048576. A
    // handshake of length 4 passes the length check but has only three seed bytes, so its error
    // comes from the conversion instead.
    const Case cases[] = {
        {"handshake", kHandshake, {key}, "", ""},
        {"handshake with bytes after the seed",
         Frame(FromHex("00 12 34 56 78 AA BB")),
         {key},
         "",
         ""},
        {"handshake then frames deciphered with its key",
         Concat(Concat(kHandshake, Keyed(Frame(FromHex("21 00 FF")))), Keyed(Frame({0x22}))),
         {key, "message 21 00 FF", "message 22"},
         "",
         ""},
        // The held length field is deciphered, the payload not yet.
        {"a frame not yet whole",
         Concat(kHandshake, Bytes(partial.begin(), partial.end() - 2)),
         {key},
         "",
         "00 00 00 05 " + Hex(Bytes(partial.begin() + 4, partial.end() - 2))},
        {"not even a length yet", FromHex("00 00 00"), {}, "", "00 00 00"},
        {"a handshake not yet whole", FromHex("00 00 00 05 00 12"), {}, "", "00 00 00 05 00 12"},
        {"a length of zero",
         Concat(Concat(kHandshake, Keyed(Frame(FromHex("70 07")))), Keyed(FromHex("00 00 00 00"))),
         {key, "message 70 07"},
         "invalid frame length 0",
         "00 00 00 00"},
        {"a negative length",
         Concat(Concat(kHandshake, Keyed(Frame(FromHex("70 07")))), Keyed(FromHex("FF FF FF FF"))),
         {key, "message 70 07"},
         "invalid frame length -1",
         "FF FF FF FF"},
        {"the most negative length",
         Concat(kHandshake, Keyed(FromHex("80 00 00 00 01"))),
         {key},
         "invalid frame length -2147483648",
         "80 00 00 00 " + Hex(Keyed({0x01}))},
        {"a length one longer than the buffer holds",
         Concat(kHandshake, Keyed(FromHex("00 0F FF FD 41 42"))),
         {key},
         "invalid frame length 1048573",
         "00 0F FF FD " + Hex(Keyed(FromHex("41 42")))},
        {"an unkeyed handshake too long",
         FromHex("7F FF FF FF 00"),
         {},
         "invalid frame length "
         "2147483647",
         "7F FF FF FF 00"},
        {"a handshake of length zero",
         FromHex("00 00 00 00 00 00 00 05"),
         {},
         "invalid frame length 0",
         "00 00 00 00 00 00 00 05"},
        {"a handshake without a whole seed",
         FromHex("00 00 00 04 00 12 34 56"),
         {},
         "DBitConverter",
         "00 00 00 04 00 12 34 56"},
    };
    for (const auto& c : cases) {
        const Bytes& s = c.stream;
        std::vector<std::vector<Bytes>> splits;
        // Both ends are included, so one split starts with an empty piece and another ends with
        // one. For a bad stream, the empty piece after the whole stream must raise the same error
        // again.
        for (size_t at = 0; at <= s.size(); ++at) {
            splits.push_back({Bytes(s.begin(), s.begin() + static_cast<long>(at)),
                              Bytes(s.begin() + static_cast<long>(at), s.end())});
        }
        std::vector<Bytes> oneByOne;
        for (uint8_t byte : s) {
            oneByOne.push_back({byte});
        }
        splits.push_back(oneByOne);
        for (size_t i = 0; i < splits.size(); ++i) {
            // Feed and the FreeSpace route have to give the same outcome for every split.
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", split " + std::to_string(i) +
                             (inPlace ? ", in place" : ""));
                Outcome outcome = FeedPieces(splits[i], inPlace);
                EXPECT_EQ(outcome.events, c.events);
                if (c.error.empty()) {
                    EXPECT_EQ(outcome.error, "");
                    EXPECT_EQ(outcome.held, c.held);
                } else {
                    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
                    // The bad frame stays held from its length field on, as far as it had
                    // arrived when the error was found.
                    EXPECT_GE(outcome.held.size(), 11u) << outcome.held;
                    // Fed byte by byte, a bad length is found with its fourth byte, so only that
                    // field is held: four bytes, or 11 characters of spaced hex. Fed whole, the
                    // bytes behind it are held as well. Checking for a prefix accepts both.
                    EXPECT_TRUE(c.held.starts_with(outcome.held)) << outcome.held;
                }
            }
        }
    }
}

TEST(TcpFrameAssemblerTest, TheKeyIsKnownFromTheHandshakeOn) {
    TcpFrameAssembler assembler(kKeys);
    std::vector<Event> events;
    // One seed byte is kept back: four of the five payload bytes must give neither a key nor an
    // event.
    assembler.Feed(Bytes(kHandshake.begin(), kHandshake.end() - 1), events);
    EXPECT_FALSE(assembler.IsGetSeek());
    EXPECT_TRUE(events.empty());
    assembler.Feed(Bytes{kHandshake.back()}, events);
    EXPECT_TRUE(assembler.IsGetSeek());
    EXPECT_EQ(assembler.Seek(), 0x7D93CB77);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, TCPSocketClient::GenerateSecretKey(0x12345678, kKeys));
    EXPECT_TRUE(events[0].payload.empty());
    EXPECT_THROW(TcpFrameAssembler(KeyDerivation{32, 1, 0}), engine::ArgumentError);
}

TEST(TcpFrameAssemblerTest, TheLongestFrameFillsTheBufferAndIsDelivered) {
    TcpFrameAssembler assembler(kKeys);
    std::vector<Event> events;
    assembler.Feed(kHandshake, events);
    Bytes payload(static_cast<size_t>(TCPSocketClient::MaxFrameLength));
    for (size_t i = 0; i < payload.size(); ++i) {
        // The pattern takes 256 steps to repeat, because 7 is odd, so bytes shifted by a small
        // distance would not match.
        payload[i] = static_cast<uint8_t>(i * 7);
    }
    Bytes frame = Keyed(Frame(payload));
    ASSERT_EQ(frame.size(), static_cast<size_t>(TCPSocketClient::MAX_READ));

    // Read in place: the whole buffer is free, and the frame takes all of it.
    std::span<uint8_t> room = assembler.FreeSpace();
    // The handshake has been consumed and leaves no space occupied, otherwise the longest frame
    // would not fit.
    ASSERT_EQ(room.size(), frame.size());
    std::copy(frame.begin(), frame.end() - 1, room.begin());
    assembler.Received(frame.size() - 1, events);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(assembler.Held().size(), frame.size() - 1);
    room = assembler.FreeSpace();
    ASSERT_EQ(room.size(), 1u);
    room[0] = frame.back();
    // Claiming two bytes when one is free is refused without side effects, as the correct call on
    // the next line still completes the frame.
    EXPECT_THROW(assembler.Received(2, events), engine::IndexOutOfRangeError);
    assembler.Received(1, events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].payload == payload);
    EXPECT_TRUE(assembler.Held().empty());
    EXPECT_EQ(assembler.FreeSpace().size(), static_cast<size_t>(TCPSocketClient::MAX_READ));

    // Fed whole, with a small frame on either side.
    events.clear();
    // The three frames together are ten bytes longer than the buffer, so Feed has to deliver
    // frames and free space while it is still taking in the input.
    assembler.Feed(Concat(Concat(Keyed(Frame({1})), frame), Keyed(Frame({2}))), events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(Describe(events[0]), "message 01");
    EXPECT_TRUE(events[1].payload == payload);
    EXPECT_EQ(Describe(events[2]), "message 02");
}

TEST(TcpFrameAssemblerTest, OneFeedLongerThanTheBufferGivesEveryFrameInOrder) {
    TcpFrameAssembler assembler(kKeys);
    Bytes stream = kHandshake;
    constexpr int kFrames = 300000;  // 2.7 MB of frames
    for (int i = 0; i < kFrames; ++i) {
        auto n = static_cast<uint32_t>(i);
        // Each frame carries its index in big-endian order behind a 0x40 byte, so a lost, repeated
        // or swapped frame is visible. Moving the stream in avoids copying the megabytes gathered
        // so far for each append.
        stream =
            Concat(std::move(stream),
                   Keyed(Frame({0x40, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)})));
    }
    stream.resize(stream.size() - 2);  // the last frame is cut short
    std::vector<Event> events;
    assembler.Feed(stream, events);
    // One handshake and 299999 whole frames make 300000 events.
    ASSERT_EQ(events.size(), static_cast<size_t>(kFrames));
    for (int i = 1; i < kFrames; ++i) {
        const Bytes& p = events[static_cast<size_t>(i)].payload;
        ASSERT_EQ(p.size(), 5u) << i;
        // Event 0 is the handshake, so event i carries the number i - 1.
        uint32_t n = uint32_t{p[1]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 8 | p[4];
        ASSERT_EQ(n, static_cast<uint32_t>(i - 1)) << i;
    }
    // The last frame has 9 bytes and lost 2.
    EXPECT_EQ(assembler.Held().size(), 7u);
}

}  // namespace
