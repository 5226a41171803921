#include "util/json_ultils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <exception>
#include <functional>
#include <string>

#include "engine/core/errors.h"

namespace {

using Tessel::JsonUltils;
using Bytes = std::vector<uint8_t>;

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
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "{\"id\":" + std::to_string(i * 7919 % 100003) + "},";
    }
    return text;
}

TEST(JsonUltilsTest, InflatesExactlyTheCompressedBytes) {
    EXPECT_EQ(JsonUltils::UnZIPCompress(Compress("abc")), ToBytes("abc"));
    EXPECT_EQ(JsonUltils::UnZIPCompress(Compress("")), Bytes{});
    std::string text = LongText();
    EXPECT_EQ(JsonUltils::UnZIPCompress(Compress(text)), ToBytes(text));
}

TEST(JsonUltilsTest, IgnoresBytesAfterTheStreamAndToleratesACutTrailer) {
    std::string text = LongText();
    Bytes trailing = Compress(text);
    trailing.insert(trailing.end(), {'x', 'y', 'z'});
    EXPECT_EQ(JsonUltils::UnZIPCompress(trailing), ToBytes(text));

    // The configuration message hands over the stream less its last byte.
    Bytes cut = Compress(text);
    cut.pop_back();
    EXPECT_EQ(JsonUltils::UnZIPCompress(cut), ToBytes(text));
}

TEST(JsonUltilsTest, BadStreamsRaiseTheMessageWithTheCauseInside) {
    const Bytes good = Compress(LongText());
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
        try {
            JsonUltils::UnZIPCompress(c.input);
            ADD_FAILURE() << "no error";
        } catch (const engine::FormatError& error) {
            EXPECT_STREQ(error.what(), "解压缩程序出错！");
            std::string inner;
            try {
                std::rethrow_if_nested(error);
            } catch (const engine::FormatError& cause) {
                inner = cause.what();
            }
            EXPECT_FALSE(inner.empty()) << "no underlying error inside";
        }
    }
}

}  // namespace
