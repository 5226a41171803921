/*
 * Checks a message buffer that is written and read through one moving Position, comparing bytes,
 * Position, Size and capacity with worked values. A built message starts with six header bytes: a
 * big-endian length of four, a sequence byte and a code byte. BeginPacket stamps the code, fields
 * follow, and EndPacket derives the length from Position, so Position has to stand at the end of
 * the body by then. A packet made from received bytes starts at Position 0 with nothing reserved.
 * The table tests run each case on its own packet and name the case when an expectation fails.
 */
#include "net/packet.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "tests/net/hex.h"

namespace {

using engine::LogType;
using net_test::Bytes;
using net_test::FromHex;
using net_test::Hex;
using Tessel::Packet;

// Adding any positive length to this position overflows int32, so the tests use it to show that
// bounds checks do not wrap round.
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

TEST(PacketTest, WritesMessagesByteForByte) {
    struct Case {
        const char* name;
        std::function<void(Packet&)> build;
        const char* expected;
    };
    // The length field holds Position minus its own four bytes. One int ends at Position 10, which
    // gives length 6: the sequence byte, the code byte and four bytes of body.
    const Case cases[] = {
        {"int field",
         [](Packet& p) {
             p.BeginPacket(7);
             p.writeInt(1);
             p.EndPacket();
         },
         "00 00 00 06 00 07 00 00 00 01"},
        {"header only",
         [](Packet& p) {
             // The code has one byte on the wire, so 0x1FE goes out as FE. With no fields,
             // Position is 6 and the length 2.
             p.BeginPacket(0x1FE);
             p.EndPacket();
         },
         "00 00 00 02 00 FE"},
        {"every field type",
         [](Packet& p) {
             // The body takes 1 + 2 + 4 + 8 + 4 + 4 = 23 bytes. With the sequence and code bytes
             // the length is 25, written as 19 in hex.
             p.BeginPacket(3);
             p.writeByte(0xAB);
             p.writeShort(-2);
             p.writeInt(-1);
             p.writeLong(0x0102030405060708);
             // A float travels as a signed int of hundredths with the remainder cut off: 1.239
             // becomes 123 (7B), not 124, and -0.5 becomes -50 (FF FF FF CE).
             p.writeFloat(1.239f);
             p.writeFloat(-0.5f);
             p.EndPacket();
         },
         "00 00 00 19 00 03 AB FF FE FF FF FF FF 01 02 03 04 05 06 07 08 00 00 00 7B FF FF FF CE"},
        {"texts",
         [](Packet& p) {
             // A text is a four-byte count followed by its bytes, and an empty text is the count
             // alone. The three texts take 4 + 6 + 9 bytes, so the length is 21, or 15 in hex.
             p.BeginPacket(1);
             p.writeString("");
             p.writeString("ab");
             p.writeString("\xC3\xA9\xE4\xB8\xAD");  // é and 中: five bytes, two characters
             p.EndPacket();
         },
         "00 00 00 15 00 01 00 00 00 00 00 00 00 02 61 62 00 00 00 05 C3 A9 E4 B8 AD"},
        {"fields before BeginPacket land after the header",
         [](Packet& p) {
             // The first write already skips the six reserved bytes, so this short lands at
             // indexes 6 and 7. BeginPacket then fills in the code without moving Position from 8,
             // and the length comes out as 4.
             p.writeShort(0x0102);
             p.BeginPacket(9);
             p.EndPacket();
         },
         "00 00 00 04 00 09 01 02"},
        {"sequence byte stamped later",
         [](Packet& p) {
             p.BeginPacket(2);
             p.writeByte(5);
             p.EndPacket();
             // The sequence byte has its own place at index 4, after the length field, so stamping
             // it does not disturb a finished message. Only the low byte of 0x1FF is kept.
             p.SetPacketId(0x1FF);
         },
         "00 00 00 03 FF 02 05"},
    };
    for (const auto& c : cases) {
        Packet packet;
        c.build(packet);
        EXPECT_EQ(Hex(packet.GetData()), c.expected) << c.name;
        EXPECT_EQ(packet.Size(), static_cast<int32_t>(packet.GetData().size())) << c.name;
    }
}

TEST(PacketTest, BeginPacketKeepsCodeAndPositionOfAnExistingBuffer) {
    Packet packet;
    packet.BeginPacket(7);
    packet.writeInt(1);
    // With a buffer already there, this call replaces the code byte at index 5 and leaves Position
    // at 10. Both the stored code and the byte are the low half, 0x34, and the capacity stays at 6
    // + 30 = 36.
    packet.BeginPacket(0x1234);
    EXPECT_EQ(packet.policyId(), 0x34);
    EXPECT_EQ(packet.Position(), 10);
    EXPECT_EQ(packet.Buffer()[5], 0x34);
    EXPECT_EQ(packet.Capability(), 36);
}

// The first allocation is the reserved size plus 30. After that, the shortfall is Position plus
// the bytes needed minus the capacity, and the capacity rises by that shortfall rounded up to a
// multiple of 30. Writing 4 bytes at 34 into 36 is 2 short, so the result is 66. A 57-byte text
// ends at 67, 31 short of 36, so it takes two steps to 96.
TEST(PacketTest, BufferGrowsInStepsMeasuredFromPosition) {
    struct Case {
        const char* name;
        int32_t reserved;
        std::function<void(Packet&)> write;
        int32_t capability;
        int32_t position;
        int32_t size;
    };
    const std::string text26(26, 'x');
    const std::string text27(27, 'x');
    const std::string text57(57, 'x');
    const Case cases[] = {
        {"first write allocates", 6, [](Packet& p) { p.writeByte(1); }, 36, 7, 7},
        {"text filling the first step exactly", 6, [&](Packet& p) { p.writeString(text26); }, 36,
         36, 36},
        {"27-byte text needs 31 bytes at 6", 6,
         [&](Packet& p) {
             p.BeginPacket(1);
             // The count and text take 31 bytes and end at 37, one past the capacity of 36, so a
             // whole further step is added.
             p.writeString(text27);
         },
         66, 37, 37},
        {"two steps at once", 6, [&](Packet& p) { p.writeString(text57); }, 96, 67, 67},
        {"growth from Position, not Size", 6,
         [](Packet& p) {
             p.writeLong(1);
             p.writeLong(2);
             p.writeLong(3);  // Size 30
             p.SetPosition(6);
             p.writeLong(4);  // fits: no growth although Size is near the end
             p.SetPosition(34);
             p.writeInt(5);  // 2 bytes short at 34
         },
         66, 38, 38},
        {"position beyond the buffer", 6,
         [](Packet& p) {
             p.writeByte(1);
             p.SetPosition(100);
             // The write ends at 101, 65 short of 36, which takes three steps: 36 + 90 = 126. Size
             // jumps to 101 and so counts the skipped bytes too.
             p.writeByte(2);
         },
         126, 101, 101},
        {"reserved size 0", 0, [](Packet& p) { p.writeShort(102); }, 30, 2, 2},
    };
    for (const auto& c : cases) {
        Packet packet(c.reserved);
        c.write(packet);
        EXPECT_EQ(packet.Capability(), c.capability) << c.name;
        EXPECT_EQ(packet.Position(), c.position) << c.name;
        EXPECT_EQ(packet.Size(), c.size) << c.name;
    }
}

TEST(PacketTest, GrowthKeepsTheBytesAndZeroesTheGap) {
    Packet packet;
    packet.BeginPacket(4);
    packet.writeInt(0x01020304);
    // Position may be set past the written bytes without allocating; the next write makes the
    // room. The skipped indexes 10 to 39 become part of the data, so they have to read as zero.
    // The length field is zero too, because EndPacket was not called.
    packet.SetPosition(40);
    packet.writeByte(0xEE);
    const Bytes data = packet.GetData();
    ASSERT_EQ(data.size(), 41u);
    EXPECT_EQ(Hex(Bytes(data.begin(), data.begin() + 10)), "00 00 00 00 00 04 01 02 03 04");
    for (size_t i = 10; i < 40; ++i) {
        EXPECT_EQ(data[i], 0) << i;
    }
    EXPECT_EQ(data[40], 0xEE);
}

TEST(PacketTest, PositionAndSizeMoveApart) {
    Packet packet;
    packet.BeginPacket(1);
    packet.writeInt(10);
    packet.writeInt(20);
    EXPECT_EQ(packet.Size(), 14);
    // Remaining is Size minus Position, here 14 - 14.
    EXPECT_EQ(packet.Remaining(), 0);

    // Overwriting in the middle moves Position only.
    packet.SetPosition(6);
    packet.writeInt(11);
    EXPECT_EQ(packet.Position(), 10);
    EXPECT_EQ(packet.Size(), 14);
    EXPECT_EQ(packet.Remaining(), 4);

    // Reads move Position, never Size.
    EXPECT_EQ(packet.readInt(), 20);
    EXPECT_EQ(packet.Position(), 14);
    EXPECT_EQ(packet.Size(), 14);
    packet.SetPosition(20);
    // The result is not clamped at zero: 14 - 20 gives -6.
    EXPECT_EQ(packet.Remaining(), -6);

    // EndPacket measures Position, so a packet rewound before EndPacket claims a shorter body.
    packet.SetPosition(10);
    // Position 10 gives length 6, while GetData still returns all 14 bytes because Size did not
    // shrink.
    packet.EndPacket();
    EXPECT_EQ(Hex(packet.GetData()), "00 00 00 06 00 01 00 00 00 0B 00 00 00 14");
}

TEST(PacketTest, ReadsEveryFieldFromAReceivedMessage) {
    struct Case {
        const char* bytes;
        std::function<std::string(Packet&)> read;
        std::string expected;
        int32_t position;
    };
    // A text read moves Position by 4 plus the count and yields one byte less than the count; a
    // count of 0 yields an empty text. Position moves past the last counted byte even when it is
    // absent: count 3 over six bytes ends at 7, one beyond Size.
    const auto str = [](Packet& p) { return p.readString(); };
    const auto uuid = [](Packet& p) { return p.readUUID(); };
    // Float cases compare inside the lambda and yield "1" on a match, which avoids comparing
    // printed decimals. In the malformed texts, a sequence that is merely cut short, such as E4
    // B8, becomes one U+FFFD, while in C0 AF, ED A0 80 and F4 90 80 80 each byte becomes its own.
    const Case cases[] = {
        {"FE", [](Packet& p) { return std::to_string(p.readByte()); }, "254", 1},
        {"FF FE", [](Packet& p) { return std::to_string(p.readShort()); }, "-2", 2},
        {"80 00 00 00", [](Packet& p) { return std::to_string(p.readInt()); }, "-2147483648", 4},
        {"01 02 03 04 05 06 07 08", [](Packet& p) { return std::to_string(p.readLong()); },
         "72623859790382856", 8},
        {"00 00 00 7B", [](Packet& p) { return std::to_string(p.readFloat() == 1.23f); }, "1", 4},
        {"FF FF FF CE", [](Packet& p) { return std::to_string(p.readFloat() == -0.5f); }, "1", 4},
        {"00 00 00 00 00 00 01 02", uuid, "258", 8},
        {"FF FF FF FF FF FF FF FF", uuid, "-1", 8},
        {"80 00 00 00 00 00 00 00", uuid, "-9223372036854775808", 8},
        {"00 00 00 03 61 62 00", str, "ab", 7},
        {"00 00 00 00", str, "", 4},
        {"00 00 00 01 00", str, "", 5},
        {"00 00 00 06 C3 A9 E4 B8 AD 00", str, "\xC3\xA9\xE4\xB8\xAD", 10},
        // The terminator need not be there: only the text bytes must be inside the buffer.
        {"00 00 00 03 61 62", str, "ab", 7},
        {"00 00 00 05 F0 9F 98 80 00", str, "\xF0\x9F\x98\x80", 9},
        // Malformed sequences read as U+FFFD; the rest of the text is kept.
        {"00 00 00 04 61 FF 62 00", str, "a\uFFFDb", 8},
        {"00 00 00 03 C0 AF 00", str, "\uFFFD\uFFFD", 7},
        {"00 00 00 04 ED A0 80 00", str, "\uFFFD\uFFFD\uFFFD", 8},
        {"00 00 00 04 61 E4 B8 00", str, "a\uFFFD", 8},
        {"00 00 00 04 E4 B8 41 00", str, "\uFFFDA", 8},
        {"00 00 00 05 F4 90 80 80 00", str, "\uFFFD\uFFFD\uFFFD\uFFFD", 9},
        {"00 00 00 0A 61 62 63 64 65 66 67 68 E9 00", str, "abcdefgh\uFFFD", 14},
    };
    for (const auto& c : cases) {
        Packet packet(FromHex(c.bytes));
        EXPECT_EQ(c.read(packet), c.expected) << c.bytes;
        EXPECT_EQ(packet.Position(), c.position) << c.bytes;
        EXPECT_EQ(packet.Size(), static_cast<int32_t>(FromHex(c.bytes).size())) << c.bytes;
    }
}

TEST(PacketTest, StringConventionsDifferByOneTerminatorByte) {
    // writeString counts no terminator; readString drops the last counted byte. The connection
    // event therefore writes one extra character.
    Packet event(0);
    event.writeString("127.0.0.1:8080" + std::string("0"));
    event.SetPosition(0);
    EXPECT_EQ(event.readString(), "127.0.0.1:8080");
    EXPECT_EQ(event.Position(), 19);

    Packet plain;
    plain.writeString("ab");
    // The default reserved size puts the count at index 6, not at 0 as in the packet above. The
    // count is 2, and dropping its last byte leaves only "a".
    plain.SetPosition(6);
    EXPECT_EQ(plain.readString(), "a");
}

TEST(PacketTest, ReadsMessagePatternsWithArguments) {
    // The layout is a text, one byte with the number of arguments, and then that many texts: 8 + 1
    // + 6 + 5 = 20 bytes.
    Packet patterns(FromHex("00 00 00 04 7B 30 7D 00 02 00 00 00 02 61 00 00 00 00 01 00"));
    const std::vector<std::string> three = patterns.readUTFP();
    EXPECT_EQ(three, (std::vector<std::string>{"{0}", "a", ""}));
    EXPECT_EQ(patterns.Position(), 20);

    Packet none(FromHex("00 00 00 02 78 00 00"));
    EXPECT_EQ(none.readUTFP(), std::vector<std::string>{"x"});
    EXPECT_EQ(none.Position(), 7);

    // A missing count byte reads as 0, with readByte's log line.
    engine::LogCapture log;
    Packet noCount(FromHex("00 00 00 02 78 00"));
    EXPECT_EQ(noCount.readUTFP(), std::vector<std::string>{"x"});
    EXPECT_TRUE(log.Contains(LogType::Error, "Invalid Length"));

    // A missing argument fails the whole read and consumes nothing.
    Packet truncated(FromHex("00 00 00 02 78 00 02 00 00 00 02 61 00"));
    // The count byte promises two arguments but the bytes hold one. The failure comes after the
    // pattern and the first argument were read, so Position has to be put back to 0.
    EXPECT_THROW(truncated.readUTFP(), engine::IndexOutOfRangeError);
    EXPECT_EQ(truncated.Position(), 0);
}

TEST(PacketTest, ReadByteFallsBackAtTheEndOfTheBuffer) {
    // Measured against the capacity: bytes past Size but inside the buffer read as written (0).
    Packet built;
    built.writeByte(9);
    built.SetPosition(35);
    EXPECT_EQ(built.readByte(), 0);
    EXPECT_EQ(built.Position(), 36);

    // 36 is the first index past the buffer, 37 lies further out, and at kMaxInt even adding the
    // one byte to read would overflow int32. Position stays put in all three, so repeated reads at
    // the end do not drift.
    for (int32_t position : {36, 37, kMaxInt}) {
        engine::LogCapture log;
        built.SetPosition(position);
        EXPECT_EQ(built.readByte(), 0) << position;
        EXPECT_EQ(built.Position(), position);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].type, LogType::Error);
        EXPECT_EQ(log.Entries()[0].message, "Invalid Length");
    }

    engine::LogCapture log;
    // This packet has a buffer of zero bytes, which takes the logged fallback. A packet with no
    // buffer at all raises MissingBufferError instead.
    Packet empty(Bytes{});
    EXPECT_EQ(empty.readByte(), 0);
    EXPECT_TRUE(log.Contains(LogType::Error, "Invalid Length"));
}

TEST(PacketTest, BadReadsRaiseAndLeaveThePacketAsItWas) {
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: a packet without a buffer
        int32_t position;
        std::function<void(Packet&)> read;
        const char* logLine;  // nullptr: no line
        // The error type the read must raise; the catch blocks below compare it with the one that
        // arrived.
        enum { Missing, Range, Argument } error;
    };
    const auto readInt = [](Packet& p) { p.readInt(); };
    const auto readString = [](Packet& p) { p.readString(); };
    // The logged need is Position plus the size of the field: an int at 1 needs 5. A long at
    // kMaxInt needs 2147483655, which does not fit in int32, so the sum has to be made in a wider
    // type. Negative positions and bad text counts raise without a log line. Count 4 over two
    // bytes fails because three text bytes are required, whereas count 3 would pass.
    const Case cases[] = {
        {"int with 3 bytes left", "00 01 02 03", 1, readInt,
         "Invalid Length , Current Length:4 , Need Length : 5", Case::Range},
        {"long at the last position", "00 01 02 03", kMaxInt, [](Packet& p) { p.readLong(); },
         "Invalid Length , Current Length:4 , Need Length : 2147483655", Case::Range},
        {"short at a negative position", "00 01 02 03", -1, [](Packet& p) { p.readShort(); },
         nullptr, Case::Range},
        {"byte at a negative position", "00 01 02 03", -1, [](Packet& p) { p.readByte(); }, nullptr,
         Case::Range},
        {"float without a buffer", nullptr, 0, [](Packet& p) { p.readFloat(); }, "Buffer Is Null !",
         Case::Missing},
        {"uuid without a buffer", nullptr, 0, [](Packet& p) { p.readUUID(); }, "Buffer Is Null !",
         Case::Missing},
        {"byte without a buffer", nullptr, 0, [](Packet& p) { p.readByte(); }, "Buffer Is Null !",
         Case::Missing},
        {"string count cut off", "00 00 00", 0, readString,
         "Invalid Length , Current Length:3 , Need Length : 4", Case::Range},
        {"negative string count", "FF FF FF FF 61 62", 0, readString, nullptr, Case::Argument},
        {"huge string count", "7F FF FF FF 61 62", 0, readString, nullptr, Case::Argument},
        {"text one byte short", "00 00 00 04 61 62", 0, readString, nullptr, Case::Argument},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Packet> packet =
            c.bytes ? std::make_unique<Packet>(FromHex(c.bytes)) : std::make_unique<Packet>();
        packet->SetPosition(c.position);
        // GetData returns a copy, so it can be compared with the contents after the failed read.
        const Bytes before = packet->GetData();
        engine::LogCapture log;
        try {
            c.read(*packet);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const engine::MissingBufferError&) {
            EXPECT_EQ(c.error, Case::Missing) << c.name;
        } catch (const engine::IndexOutOfRangeError&) {
            EXPECT_EQ(c.error, Case::Range) << c.name;
        } catch (const engine::ArgumentError&) {
            EXPECT_EQ(c.error, Case::Argument) << c.name;
        }
        EXPECT_EQ(packet->Position(), c.position) << c.name;
        EXPECT_EQ(packet->GetData(), before) << c.name;
        // A failed read must not allocate a buffer for a packet that had none.
        EXPECT_EQ(packet->HasBuffer(), c.bytes != nullptr) << c.name;
        if (c.logLine) {
            ASSERT_EQ(log.Entries().size(), 1u) << c.name;
            EXPECT_EQ(log.Entries()[0].message, c.logLine) << c.name;
        } else {
            EXPECT_TRUE(log.Entries().empty()) << c.name;
        }
    }
}

TEST(PacketTest, BadWritesRaiseAndChangeNothing) {
    struct Case {
        const char* name;
        // Selects the starting packet. Header stamps do not grow the buffer, and three bytes are
        // too few for the code at index 5, the sequence byte at index 4 or the four-byte length.
        bool received;  // 3 received bytes instead of a begun message
        std::function<void(Packet&)> write;
        enum { Missing, Range, Argument } error;
    };
    // Floats are stored as int32 hundredths, so 3e7 would need 3000000000, above the limit of
    // 2147483647, and NaN has no integer value. The write at kMaxInt would need a buffer one byte
    // larger than int32 can count.
    const Case cases[] = {
        {"int at a negative position", false,
         [](Packet& p) {
             p.SetPosition(-1);
             p.writeInt(1);
         },
         Case::Range},
        {"text at a negative position", false,
         [](Packet& p) {
             p.SetPosition(-40);
             p.writeString("ab");
         },
         Case::Range},
        {"buffer beyond the int32 range", false,
         [](Packet& p) {
             p.SetPosition(kMaxInt);
             p.writeByte(1);
         },
         Case::Range},
        {"NaN float", false,
         [](Packet& p) { p.writeFloat(std::numeric_limits<float>::quiet_NaN()); }, Case::Argument},
        {"float out of range", false, [](Packet& p) { p.writeFloat(3e7f); }, Case::Argument},
        {"header on received bytes", true, [](Packet& p) { p.BeginPacket(7); }, Case::Range},
        {"sequence byte on received bytes", true, [](Packet& p) { p.SetPacketId(7); }, Case::Range},
        {"length on received bytes", true, [](Packet& p) { p.EndPacket(); }, Case::Range},
    };
    for (const auto& c : cases) {
        Packet packet = c.received ? Packet(FromHex("01 02 03")) : Packet();
        if (!c.received) {
            packet.BeginPacket(5);
            packet.writeInt(0x11223344);
        }
        try {
            c.write(packet);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const engine::MissingBufferError&) {
            EXPECT_EQ(c.error, Case::Missing) << c.name;
        } catch (const engine::IndexOutOfRangeError&) {
            EXPECT_EQ(c.error, Case::Range) << c.name;
        } catch (const engine::ArgumentError&) {
            EXPECT_EQ(c.error, Case::Argument) << c.name;
        }
        // The length field is still zero because EndPacket was not called on the begun message.
        EXPECT_EQ(Hex(packet.GetData()), c.received ? "01 02 03" : "00 00 00 00 00 05 11 22 33 44")
            << c.name;
        EXPECT_EQ(packet.Capability(), c.received ? 3 : 36) << c.name;
        // The refused BeginPacket(7) must not leave its code behind either, so a received packet
        // still reports 0.
        EXPECT_EQ(packet.policyId(), c.received ? 0 : 5) << c.name;
    }
}

TEST(PacketTest, HeaderStampsNeedABuffer) {
    Packet fresh;
    // Constructing a packet only notes the reserved size. The buffer comes with BeginPacket or the
    // first write, so stamping the header earlier has nothing to write into.
    EXPECT_THROW(fresh.SetPacketId(1), engine::MissingBufferError);
    EXPECT_THROW(fresh.EndPacket(), engine::MissingBufferError);
    EXPECT_FALSE(fresh.HasBuffer());
    EXPECT_TRUE(fresh.GetData().empty());
    EXPECT_EQ(fresh.Capability(), 0);
    EXPECT_TRUE(fresh.Buffer().empty());
}

TEST(PacketTest, ConstructorsSetBufferPositionAndSize) {
    Packet received(FromHex("05 00 00 00 2A"));
    EXPECT_EQ(received.Position(), 0);
    EXPECT_EQ(received.Size(), 5);
    EXPECT_EQ(received.Capability(), 5);
    EXPECT_EQ(received.readByte(), 5);
    EXPECT_EQ(received.readInt(), 42);

    // A received packet can still be written to: it grows from its own length.
    Packet empty(Bytes{});
    EXPECT_TRUE(empty.HasBuffer());
    empty.writeByte(1);
    EXPECT_EQ(empty.Capability(), 30);
    EXPECT_EQ(Hex(empty.GetData()), "01");

    // The reserved size plus the first step of 30 has to fit in int32. kMaxInt - 29 is the
    // smallest value for which that sum is too large, by one.
    for (int32_t reserved : {-1, kMaxInt - 29, kMaxInt}) {
        EXPECT_THROW(Packet{reserved}, engine::ArgumentError) << reserved;
    }
}

TEST(PacketTest, TextConstructorPutsTheCountsUpperHalfInFront) {
    struct Case {
        std::string text;
        int32_t capability;
    };
    // The capacity is the larger of twice the byte count and the byte count plus 2: one byte gives
    // 3, six bytes give 12. Bytes are counted, not characters, so the five-character text with é
    // counts as six.
    const Case cases[] = {
        {"", 2}, {"a", 3}, {"ab", 4}, {"h\xC3\xA9llo", 12}, {std::string(70000, 'z'), 140000},
    };
    for (const auto& c : cases) {
        Packet packet(std::string_view{c.text});
        const auto count = static_cast<int32_t>(c.text.size());
        const Bytes data = packet.GetData();
        ASSERT_EQ(data.size(), c.text.size() + 2) << count;
        // Only the two high bytes of the 32-bit count survive in front of the text. They are zero
        // for texts shorter than 65536 bytes; 70000 is 0x00011170 and gives 00 01.
        EXPECT_EQ(data[0], (count >> 24) & 0xFF) << count;
        EXPECT_EQ(data[1], (count >> 16) & 0xFF) << count;
        EXPECT_EQ(std::string(data.begin() + 2, data.end()), c.text) << count;
        EXPECT_EQ(packet.Position(), count + 2) << count;
        EXPECT_EQ(packet.Capability(), c.capability) << count;
    }
    EXPECT_EQ(Hex(Packet(std::string_view{std::string(70000, 'z')}).GetData()).substr(0, 5),
              "00 01");
}

TEST(PacketTest, CopyIsIndependentAndDropsReservedSizeAndCode) {
    Packet original;
    original.BeginPacket(9);
    original.writeInt(7);
    original.SetPosition(8);

    auto copy = original.Copy();
    EXPECT_EQ(copy->Position(), 8);
    EXPECT_EQ(copy->Size(), 10);
    EXPECT_EQ(copy->Capability(), 36);
    // The stored code starts again at 0, although the copied buffer still has 09 at index 5.
    EXPECT_EQ(copy->policyId(), 0);
    EXPECT_EQ(copy->GetData(), original.GetData());

    // Both packets stand at Position 8 and are written there in turn. The copy grows to 12 bytes
    // while the original stays at 10, so a shared buffer or Size would show up in either
    // comparison.
    copy->writeInt(-1);
    copy->Buffer()[0] = 0xAA;
    EXPECT_EQ(Hex(original.GetData()), "00 00 00 00 00 09 00 00 00 07");
    EXPECT_EQ(original.Position(), 8);
    original.writeShort(0x0102);
    EXPECT_EQ(Hex(copy->GetData()), "AA 00 00 00 00 09 00 00 FF FF FF FF");

    // A copy of a packet without a buffer has none either, and the default reserved size.
    Packet events(0);
    auto bare = events.Copy();
    EXPECT_FALSE(bare->HasBuffer());
    bare->writeByte(1);
    // The original reserved nothing, but the copy skips the default six bytes, so its first byte
    // lands at index 6.
    EXPECT_EQ(bare->Position(), 7);
    EXPECT_EQ(bare->Capability(), 36);
}

TEST(PacketTest, GetDataIsASnapshotOfSizeBytes) {
    Packet packet;
    packet.BeginPacket(1);
    packet.writeShort(3);
    packet.SetPosition(6);
    Bytes data = packet.GetData();
    // Size decides how much is copied, so rewinding Position to 6 does not shorten the snapshot.
    EXPECT_EQ(data.size(), 8u);
    packet.writeShort(4);
    data[0] = 0xFF;
    EXPECT_EQ(Hex(data), "FF 00 00 00 00 01 00 03");
    EXPECT_EQ(Hex(packet.GetData()), "00 00 00 00 00 01 00 04");
}

}  // namespace
