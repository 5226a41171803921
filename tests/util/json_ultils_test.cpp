/*
 * Tests the two steps that turn a received configuration message into JSON text: UnZIPCompress,
 * which inflates zlib data, and CmdLoadJson, which walks through a packet and returns a UI name
 * with its JSON. Compressed input is made with zlib itself, then cut or altered to find out which
 * damage is tolerated. Packets are put together field by field with ConfigMessage, so the order of
 * the chained calls is the byte layout the reader must follow.
 */
#include "util/json_ultils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <exception>
#include <functional>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "net/packet.h"

namespace {

using Tessel::JsonUltils;
using Bytes = std::vector<uint8_t>;

// compressBound gives the largest size the result can have. compress2 reads size as the room
// available and overwrites it with the length used, which the final resize then applies. EXPECT is
// used because an ASSERT cannot appear in a function that returns a value.
Bytes Compress(std::string_view text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), Z_BEST_COMPRESSION),
              Z_OK);
    out.resize(size);
    return out;
}

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Text that compresses well but not to nothing, long enough for many output chunks.
std::string LongText() {
    // Multiplying by 7919 modulo 100003 scatters the ids (0, 7919, 15838 and so on) without
    // repeating one, so the digits do not compress away. Every piece has at least 9 characters,
    // which makes the text 180,000 or longer. The largest product, about 158 million, fits an int.
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "{\"id\":" + std::to_string(i * 7919 % 100003) + "},";
    }
    return text;
}

TEST(JsonUltilsTest, InflatesExactlyTheCompressedBytes) {
    EXPECT_EQ(JsonUltils::UnZIPCompress(Compress("abc")), ToBytes("abc"));
    // Compressed empty text is still a stream with a header and checksum, and inflates to nothing.
    // Input of no bytes at all is an error, as the table of bad streams shows.
    EXPECT_EQ(JsonUltils::UnZIPCompress(Compress("")), Bytes{});
    std::string text = LongText();
    EXPECT_EQ(JsonUltils::UnZIPCompress(Compress(text)), ToBytes(text));
}

TEST(JsonUltilsTest, IgnoresBytesAfterTheStreamAndToleratesACutTrailer) {
    std::string text = LongText();
    Bytes trailing = Compress(text);
    // These bytes lie beyond the checksum that ends the stream, so they must neither reach the
    // output nor cause an error.
    trailing.insert(trailing.end(), {'x', 'y', 'z'});
    EXPECT_EQ(JsonUltils::UnZIPCompress(trailing), ToBytes(text));

    // The configuration message hands over the stream less its last byte.
    Bytes cut = Compress(text);
    // A zlib stream ends in a 4-byte checksum. Without its last byte all the text can still be
    // inflated, but the checksum cannot be completed, so the output must be accepted without it.
    cut.pop_back();
    EXPECT_EQ(JsonUltils::UnZIPCompress(cut), ToBytes(text));
}

TEST(JsonUltilsTest, BadStreamsRaiseTheMessageWithTheCauseInside) {
    const Bytes good = Compress(LongText());
    // Applies each change to a fresh copy, so the cases stay independent and good remains intact.
    auto changed = [&](const std::function<void(Bytes&)>& change) {
        Bytes bytes = good;
        change(bytes);
        return bytes;
    };
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"empty", {}},
        {"not zlib", ToBytes("plain text, not compressed")},
        {"damaged data", changed([](Bytes& b) {
             // The middle of the stream is compressed data, well away from header and checksum.
             // The change shows up either as an invalid code or as text that no longer matches the
             // checksum.
             b[b.size() / 2] ^= 0xFF;
             b[b.size() / 2 + 1] ^= 0x5A;
         })},
        {"cut inside the data", changed([](Bytes& b) { b.resize(b.size() / 2); })},
        {"wrong checksum", changed([](Bytes& b) { b[b.size() - 2] ^= 0x01; })},
        {"preset dictionary", changed([](Bytes& b) {
             b[1] = static_cast<uint8_t>(b[1] | 0x20);
             b[1] = static_cast<uint8_t>(b[1] + (31 - (b[0] * 256 + b[1]) % 31) % 31);
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_THROW would check only the type; the message and the nested cause require
        // catching the error by hand.
        try {
            JsonUltils::UnZIPCompress(c.input);
            ADD_FAILURE() << "no error";
        } catch (const engine::FormatError& error) {
            // Compares the whole text byte for byte, so a change of wording or source encoding
            // fails here.
            EXPECT_STREQ(error.what(), "解压缩程序出错！");
            std::string inner;
            try {
                // Throws the inner exception if there is one and otherwise does nothing, which
                // leaves inner empty and fails the check below. A cause that is not a FormatError
                // would escape and fail the test as well.
                std::rethrow_if_nested(error);
            } catch (const engine::FormatError& cause) {
                inner = cause.what();
            }
            EXPECT_FALSE(inner.empty()) << "no underlying error inside";
        }
    }
}

}  // namespace

namespace {

// A received configuration message, laid out as the server writes it.
class ConfigMessage {
  public:
    // The count is four bytes and includes the terminator: "x" becomes 00 00 00 02 78 00. Like the
    // other writers it returns the message itself, so calls can be chained in wire order.
    ConfigMessage& Text(std::string_view text) {  // server texts count a terminator byte
        Int(static_cast<int32_t>(text.size() + 1));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return *this;
    }
    ConfigMessage& Byte(uint8_t value) {
        m_bytes.push_back(value);
        return *this;
    }
    // High byte first: 999 is 03 E7. The conversion to unsigned makes negative values shift as
    // plain bits, so -2 is FF FE.
    ConfigMessage& Short(int16_t value) {
        m_bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
        m_bytes.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    ConfigMessage& Int(int32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            m_bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
        }
        return *this;
    }
    // Adds no count of its own, so a test can announce a length that differs from the bytes it
    // supplies.
    ConfigMessage& Raw(const Bytes& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // An uncompressed block is a 0 flag, a 16-bit count and the text, this time without a
    // terminator. A compressed block has flag 1 and two 16-bit numbers before its data, and is
    // written out by hand in the tests.
    ConfigMessage& PlainBlock(std::string_view text) {
        return Byte(0).Short(static_cast<int16_t>(text.size())).Raw(ToBytes(text));
    }
    // The method name hides the class name inside ConfigMessage, which is why the type is written
    // with its namespace.
    Tessel::Packet Packet() const { return Tessel::Packet(m_bytes); }

  private:
    Bytes m_bytes;
};

TEST(CmdLoadJsonTest, ReadsTheSecondBlockAndRenamesCountKeys) {
    const std::string config = R"({"items":[{"id":1,"count":3},{"id":2,"count":5}]})";
    auto packet = ConfigMessage()
                      .Text("BagPanel")
                      .Byte(0)
                      .PlainBlock(R"({"ignored":true})")
                      .PlainBlock(config)
                      .Packet();
    // The first block's text does not appear in the result, but its count must still be honoured,
    // because it decides where the second block begins.
    auto record = JsonUltils::CmdLoadJson(packet);
    EXPECT_EQ(record.uiName, "BagPanel");
    EXPECT_EQ(record.jsonString, R"({"items":[{"id":1,"num":3},{"id":2,"num":5}]})");
}

TEST(CmdLoadJsonTest, CompressedBlocksCarryTheirCount) {
    // Both blocks announce 999 in their first number although neither text is that long, and the
    // result is still right. The byte held back from the second block is the last of its checksum,
    // the cut that UnZIPCompress tolerates. The non-ASCII name must come through unescaped.
    const std::string config = R"({"count":7,"name":"星"})";
    Bytes first = Compress(R"({"a":1})");
    Bytes second = Compress(config);
    // The second block's count is one more than the bytes that follow it.
    auto packet = ConfigMessage()
                      .Text("Shop")
                      .Byte(0)
                      .Byte(1)
                      .Short(999)
                      .Short(static_cast<int16_t>(first.size()))
                      .Raw(first)
                      .Byte(1)
                      .Short(999)
                      .Short(static_cast<int16_t>(second.size()))
                      .Raw(Bytes(second.begin(), second.end() - 1))
                      .Packet();
    auto record = JsonUltils::CmdLoadJson(packet);
    EXPECT_EQ(record.uiName, "Shop");
    EXPECT_EQ(record.jsonString, R"({"num":7,"name":"星"})");
}

TEST(CmdLoadJsonTest, ANonZeroStatusYieldsAnEmptyRecord) {
    // The rest of the packet is complete, so the status byte alone decides. Even the name, which
    // stands before it, must not be returned.
    auto packet = ConfigMessage().Text("Shop").Byte(1).PlainBlock("{}").PlainBlock("{}").Packet();
    auto record = JsonUltils::CmdLoadJson(packet);
    EXPECT_EQ(record.uiName, "");
    EXPECT_EQ(record.jsonString, "");
}

TEST(CmdLoadJsonTest, BadLengthsAndDataAreErrors) {
    // The count of -2 is in the first block, so lengths are checked there too, although its text
    // is not used.
    auto negative = ConfigMessage().Text("x").Byte(0).Byte(0).Short(-2).Packet();
    EXPECT_THROW(JsonUltils::CmdLoadJson(negative), engine::ArgumentError);

    // 78 9c is a valid zlib header, but the FF after it selects a block type that deflate
    // reserves, so inflating fails at once. The error is a FormatError, unlike the ArgumentError
    // for a bad length.
    auto damaged = ConfigMessage()
                       .Text("x")
                       .Byte(0)
                       .PlainBlock("{}")
                       .Byte(1)
                       .Short(0)
                       .Short(5)
                       .Raw({0x78, 0x9c, 0xff, 0xff})
                       .Packet();
    EXPECT_THROW(JsonUltils::CmdLoadJson(damaged), engine::FormatError);

    // A block longer than the packet reads zeros for the missing bytes, each logged.
    engine::LogCapture log;
    // The second block promises four bytes and the packet ends after two, so two zeros and two
    // logged errors are expected.
    auto cut = ConfigMessage()
                   .Text("x")
                   .Byte(0)
                   .PlainBlock("{}")
                   .Byte(0)
                   .Short(4)
                   .Raw(ToBytes("ab"))
                   .Packet();
    auto record = JsonUltils::CmdLoadJson(cut);
    // The explicit length 4 is needed, as a string built from the literal alone would end at the
    // first zero and hold just "ab".
    EXPECT_EQ(record.jsonString, std::string("ab\0\0", 4));
    EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Invalid Length"));
}

}  // namespace
