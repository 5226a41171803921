/*
 * Feeds byte arrays to ReadFileStream and checks the typed reads, their byte order and what
 * happens when data runs out. A helper turns a method name into a call and its result into text,
 * so the tables can cover all the types and reuse the same name in expected log messages. The
 * tests treat the reader as having a position that successful reads move and failed ones leave
 * alone. Without data, reads log and give a zero value instead of raising an error. The last tests
 * load from a packaged resource rather than from memory.
 */
#include "util/read_file_stream.h"

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <map>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "tests/support/engine_fixture.h"

namespace {

using Tessel::ReadFileStream;
using Endian = ReadFileStream::ENUM_ENDIAN_MODE;
using Bytes = std::vector<uint8_t>;
constexpr Endian kBig = Endian::ENUM_ENDIAN_MODE_BIG;
constexpr Endian kLittle = Endian::ENUM_ENDIAN_MODE_LITTLE;

// Gives the shortest text that reads back to the same value of its own type, so pi is 3.1415927 as
// a float and 3.141592653589793 as a double. The buffer is larger than any such text, which is why
// the error code is not looked at.
template <class Float>
std::string Shortest(Float value) {
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Runs the read named `op` and shows its result as text, so one table covers every type.
std::string Read(ReadFileStream& reader, std::string_view op) {
    // Built once on the first call. The keys must match the method names exactly, because the test
    // without a reader also builds its expected log messages from them.
    static const std::map<std::string_view, std::function<std::string(ReadFileStream&)>> reads = {
        {"readByte", [](ReadFileStream& r) { return std::to_string(r.readByte()); }},
        {"readBool",
         [](ReadFileStream& r) { return std::string(r.readBool() ? "true" : "false"); }},
        {"readChar", [](ReadFileStream& r) { return std::to_string(int{r.readChar()}); }},
        {"readShort", [](ReadFileStream& r) { return std::to_string(r.readShort()); }},
        {"readUShort", [](ReadFileStream& r) { return std::to_string(r.readUShort()); }},
        {"readInt", [](ReadFileStream& r) { return std::to_string(r.readInt()); }},
        {"readUInt", [](ReadFileStream& r) { return std::to_string(r.readUInt()); }},
        {"readLong", [](ReadFileStream& r) { return std::to_string(r.readLong()); }},
        {"readULong", [](ReadFileStream& r) { return std::to_string(r.readULong()); }},
        {"readFloat", [](ReadFileStream& r) { return Shortest(r.readFloat()); }},
        {"readDouble", [](ReadFileStream& r) { return Shortest(r.readDouble()); }},
        {"readString", [](ReadFileStream& r) { return r.readString(); }},
    };
    // An unknown name throws out_of_range, so a misspelt row fails instead of passing unnoticed.
    return reads.at(op)(reader);
}

struct ReadCase {
    std::string_view op;
    Bytes bytes;
    Endian endian;
    std::string expected;
};

TEST(ReadFileStreamTest, ReadsEveryTypeInBothByteOrders) {
    // The same bytes 00 00 01 02 are 256 + 2 = 258 in big order and 0x02010000 = 33619968 in
    // little order. FF FE in little order is 0xFEFF, which is 65279 unsigned and -257 signed. A
    // string is a four-byte length in the chosen order followed by that many UTF-8 bytes, not
    // characters.
    const ReadCase cases[] = {
        {"readInt", {0x00, 0x00, 0x01, 0x02}, kBig, "258"},
        {"readInt", {0x00, 0x00, 0x01, 0x02}, kLittle, "33619968"},
        {"readInt", {0xFF, 0xFF, 0xFF, 0xFE}, kBig, "-2"},
        {"readUInt", {0xFF, 0xFF, 0xFF, 0xFE}, kBig, "4294967294"},
        {"readUInt", {0xFE, 0xFF, 0xFF, 0xFF}, kLittle, "4294967294"},
        {"readShort", {0xFF, 0xFE}, kBig, "-2"},
        {"readShort", {0xFF, 0xFE}, kLittle, "-257"},
        {"readUShort", {0xFF, 0xFE}, kBig, "65534"},
        {"readUShort", {0xFF, 0xFE}, kLittle, "65279"},
        {"readLong", {1, 2, 3, 4, 5, 6, 7, 8}, kBig, "72623859790382856"},
        {"readLong", {1, 2, 3, 4, 5, 6, 7, 8}, kLittle, "578437695752307201"},
        {"readLong", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, kBig, "-2"},
        {"readULong", {0x80, 0, 0, 0, 0, 0, 0, 0x01}, kBig, "9223372036854775809"},
        {"readULong", {0x01, 0, 0, 0, 0, 0, 0, 0x80}, kLittle, "9223372036854775809"},
        {"readFloat", {0xC0, 0x49, 0x0F, 0xDB}, kBig, "-3.1415927"},
        {"readFloat", {0xDB, 0x0F, 0x49, 0xC0}, kLittle, "-3.1415927"},
        {"readDouble", {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, kBig, "3.141592653589793"},
        {"readDouble",
         {0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40},
         kLittle,
         "3.141592653589793"},
        {"readByte", {0xFF}, kBig, "255"},
        {"readChar", {0xE9}, kLittle, "233"},
        {"readBool", {0x02}, kBig, "true"},
        {"readBool", {0x00}, kBig, "false"},
        {"readString", {0, 0, 0, 2, 'h', 'i'}, kBig, "hi"},
        {"readString", {2, 0, 0, 0, 'h', 'i'}, kLittle, "hi"},
        {"readString", {0, 0, 0, 0}, kBig, ""},
        {"readString", {0, 0, 0, 3, 0xE4, 0xB8, 0xAD}, kBig, "\xE4\xB8\xAD"},
        // Fewer bytes than announced: the text of what is left.
        {"readString", {0, 0, 0, 5, 'h', 'i'}, kBig, "hi"},
        // Malformed UTF-8 reads as U+FFFD: a stray byte, a cut sequence, an overlong form.
        {"readString",
         {0, 0, 0, 3, 'a', 0xFF, 'b'},
         kBig,
         "a\xEF\xBF\xBD"
         "b"},
        {"readString",
         {0, 0, 0, 3, 0xE4, 0xB8, 'b'},
         kBig,
         "\xEF\xBF\xBD"
         "b"},
        {"readString", {0, 0, 0, 2, 0xC0, 0xAF}, kBig, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + (c.endian == kBig ? " big" : " little") + " -> " +
                     c.expected);
        ReadFileStream reader;
        reader.SetByte(c.bytes, c.endian);
        EXPECT_EQ(Read(reader, c.op), c.expected);
        // Each row must use up its input, including the string that announces five bytes and has
        // two.
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST(ReadFileStreamTest, ReadsAdvanceInOrderAndReadAllByteTakesTheRest) {
    ReadFileStream reader;
    // One byte 7, the short 0x002A = 42, a string of length 1, then two bytes left for
    // readAllByte.
    reader.SetByte(Bytes{0x07, 0x00, 0x2A, 0, 0, 0, 1, 'x', 0xAB, 0xCD}, kBig);
    EXPECT_EQ(reader.readByte(), 7);
    EXPECT_EQ(reader.readShort(), 42);
    EXPECT_EQ(reader.readString(), "x");
    EXPECT_EQ(reader.readAllByte(), (Bytes{0xAB, 0xCD}));
    // With nothing left, the result is empty and no error is raised.
    EXPECT_EQ(reader.readAllByte(), Bytes{});

    // Setting new bytes on a used reader starts again at their beginning. The little order has no
    // effect on readAllByte, which returns bytes as they stand.
    reader.SetByte(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, kLittle);
    reader.readByte();
    reader.readByte();
    EXPECT_EQ(reader.readAllByte(), (Bytes{2, 3, 4, 5, 6, 7, 8, 9}));
}

// The error type depends on the read: the one-byte reads raise an end-of-stream error, and the
// wider ones an argument error. Callers that catch one of them rely on this split.
TEST(ReadFileStreamTest, ReadsPastTheEndFailWithoutConsumingAnything) {
    struct EndCase {
        std::string_view op;
        Bytes bytes;
        bool endOfStream;  // else an argument error
    };
    const EndCase cases[] = {
        {"readByte", {}, true},
        {"readBool", {}, true},
        {"readChar", {}, true},
        {"readShort", {1}, false},
        {"readUShort", {}, false},
        {"readInt", {1, 2, 3}, false},
        {"readUInt", {1, 2}, false},
        {"readLong", {1, 2, 3, 4, 5, 6, 7}, false},
        {"readULong", {1}, false},
        {"readFloat", {1, 2, 3}, false},
        {"readDouble", {1, 2, 3, 4}, false},
        {"readString", {0, 0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        ReadFileStream reader;
        reader.SetByte(c.bytes, kLittle);
        if (c.endOfStream) {
            EXPECT_THROW(Read(reader, c.op), engine::EndOfStreamError);
        } else {
            EXPECT_THROW(Read(reader, c.op), engine::ArgumentError);
        }
        // Getting back the full input proves that the failed read did not move the position.
        EXPECT_EQ(reader.readAllByte(), c.bytes);
    }

    ReadFileStream reader;
    reader.SetByte(Bytes{1, 2, 3}, kBig);
    // Asking for four bytes with three left takes none of them, so the next call can still read
    // all three.
    EXPECT_THROW(reader.readBytes(4), engine::EndOfStreamError);
    EXPECT_EQ(reader.readBytes(3), (Bytes{1, 2, 3}));
}

TEST(ReadFileStreamTest, WithoutReaderEveryReadLogsAndGivesZero) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"readByte", "0"},   {"readBool", "false"}, {"readChar", "0"},   {"readShort", "0"},
        {"readUShort", "0"}, {"readInt", "0"},      {"readUInt", "0"},   {"readLong", "0"},
        {"readULong", "0"},  {"readFloat", "0"},    {"readDouble", "0"}, {"readString", ""},
    };
    for (const auto& [op, zero] : cases) {
        SCOPED_TRACE(op);
        ReadFileStream reader;
        EXPECT_TRUE(reader.isNull());
        // A new capture for each row, so the count of one entry belongs to this read alone.
        engine::LogCapture log;
        EXPECT_EQ(Read(reader, op), zero);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].type, engine::LogType::Log);
        EXPECT_EQ(log.Entries()[0].message, std::string(op) + " error, no reader!");
    }
    ReadFileStream reader;
    // An empty result even without a reader, so a caller cannot tell this from a reader at its
    // end.
    EXPECT_EQ(reader.readAllByte(), Bytes{});
}

TEST(ReadFileStreamTest, CloseFileDropsTheReader) {
    ReadFileStream reader;
    reader.SetByte(Bytes{0, 0, 0, 5}, kBig);
    EXPECT_FALSE(reader.isNull());
    reader.CloseFile();
    EXPECT_TRUE(reader.isNull());
    engine::LogCapture log;
    EXPECT_EQ(reader.readInt(), 0);
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "readInt error, no reader!"));
}

// These numbers may be stored in data or passed by callers, so they must not be swapped: 0 is big
// and 1 is little.
TEST(ReadFileStreamTest, IntToEndianMapsTheModeNumbers) {
    EXPECT_EQ(ReadFileStream::intToEndian(0), kBig);
    EXPECT_EQ(ReadFileStream::intToEndian(1), kLittle);
}

class ReadFileStreamLoadTest : public tessel_test::EngineTest {};

TEST_F(ReadFileStreamLoadTest, LoadsAPackagedBinaryResource) {
    // The length is given because the text contains zero bytes; without it the string would end
    // after the first two.
    m_package.Write("Resources/Tables/sample.bytes", std::string("\x02\x01\x00\x00\xFF", 5));
    ReadFileStream reader;
    // The path is relative to Resources and has no extension, though the file is sample.bytes.
    reader.LoadFile("Tables/sample", kLittle);
    EXPECT_EQ(reader.Endian(), kLittle);
    EXPECT_EQ(reader.readInt(), 258);
    EXPECT_EQ(reader.readByte(), 255);
}

// A failed load must change neither the data, the byte order nor the position. The second short is
// still read as 2 in big order after a load that asked for little.
TEST_F(ReadFileStreamLoadTest, MissingResourceFailsAndKeepsTheReader) {
    ReadFileStream reader;
    reader.SetByte(Bytes{0, 1, 0, 2}, kBig);
    EXPECT_EQ(reader.readShort(), 1);
    EXPECT_THROW(reader.LoadFile("Tables/absent", kLittle), engine::IoError);
    EXPECT_EQ(reader.Endian(), kBig);
    EXPECT_EQ(reader.readShort(), 2);

    // A reader that had no data before the failed load still has none after it.
    ReadFileStream fresh;
    EXPECT_THROW(fresh.LoadFile("Tables/absent", kBig), engine::IoError);
    EXPECT_TRUE(fresh.isNull());
}

}  // namespace
