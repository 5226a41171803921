/*
 * Checks how DBitConverter turns numbers into bytes and back in both byte orders, where a true
 * flag means most significant byte first. The tests pin exact bytes, feed written bytes back
 * through the matching reads, and then read from inside a longer buffer. Floats travel as a 32-bit
 * integer holding the value times 100, so they have their own cases for truncation and range. The
 * last two tests hand over absent or short buffers and check both the exception type and the
 * logged line.
 */
#include "net/d_bit_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "tests/net/hex.h"

namespace {

using engine::LogType;
using net_test::Bytes;
using net_test::FromHex;
using net_test::Hex;
using Tessel::DBitConverter;

TEST(DBitConverterTest, GetBytesInBothOrders) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"int big", DBitConverter::GetBytes(int32_t{258}, true), "00 00 01 02"},
        {"int little", DBitConverter::GetBytes(int32_t{258}, false), "02 01 00 00"},
        {"negative int", DBitConverter::GetBytes(int32_t{-2}, true), "FF FF FF FE"},
        {"short big", DBitConverter::GetBytes(int16_t{-2}, true), "FF FE"},
        {"short little", DBitConverter::GetBytes(int16_t{-2}, false), "FE FF"},
        {"long big", DBitConverter::GetBytes(int64_t{0x0102030405060708}, true),
         "01 02 03 04 05 06 07 08"},
        {"long little", DBitConverter::GetBytes(int64_t{0x0102030405060708}, false),
         "08 07 06 05 04 03 02 01"},
        {"byte", DBitConverter::GetBytes(uint8_t{0xAB}), "AB"},
        {"float big", DBitConverter::GetBytes(1.239f, true), "00 00 00 7B"},
        {"float little", DBitConverter::GetBytes(1.239f, false), "7B 00 00 00"},
        {"negative float", DBitConverter::GetBytes(-0.5f, true), "FF FF FF CE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(c.bytes), c.expected) << c.name;
    }
}

TEST(DBitConverterTest, ReadsWhatItWritesInBothOrders) {
    // The values sit around the 8-, 16- and 32-bit edges, where a byte wrongly sign-extended while
    // the number is put together would change the result.
    const int64_t values[] = {0,
                              1,
                              -1,
                              127,
                              -128,
                              255,
                              256,
                              0x7FFF,
                              -0x8000,
                              0x12345678,
                              std::numeric_limits<int32_t>::max(),
                              std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min()};
    for (bool asc : {true, false}) {
        for (int64_t x : values) {
            // Narrowing keeps the low bits, so the short sees 0x12345678 as 0x5678, and the
            // largest int64 becomes -1 for both narrow types. A failure prints the value before it
            // was cut.
            auto i = static_cast<int32_t>(x);
            auto s = static_cast<int16_t>(x);
            EXPECT_EQ(DBitConverter::ToInt(DBitConverter::GetBytes(i, asc), 0, asc), i) << x;
            EXPECT_EQ(DBitConverter::ToShort(DBitConverter::GetBytes(s, asc), 0, asc), s) << x;
            EXPECT_EQ(DBitConverter::ToLong(DBitConverter::GetBytes(x, asc), 0, asc), x) << x;
        }
    }
}

TEST(DBitConverterTest, ReadsAtTheStartIndexWithSign) {
    // The layout is one filler byte at 0, a short at 1, an int at 3 and a long from 7 to 14, the
    // last index. A read that ignored its start index would take in the AA.
    const Bytes bytes = FromHex("AA FF FE 00 00 00 7B FF FF FF FF FF FF FF FE");
    EXPECT_EQ(DBitConverter::ToShort(bytes, 1, true), -2);
    // The bytes FF FE read low byte first give 0xFEFF, which is -257 as a signed 16-bit number.
    EXPECT_EQ(DBitConverter::ToShort(bytes, 1, false), -257);
    EXPECT_EQ(DBitConverter::ToInt(bytes, 3, true), 123);
    EXPECT_EQ(DBitConverter::ToInt(bytes, 3, false), 0x7B000000);
    EXPECT_EQ(DBitConverter::ToLong(bytes, 7, true), -2);
    // The same four bytes that read as the int 123 above give 1.23 here, because a float read
    // divides by 100.
    EXPECT_EQ(DBitConverter::ToFloat(bytes, 3, true), 1.23f);
    // Exactly at the end of the buffer.
    EXPECT_EQ(DBitConverter::ToLong(bytes, 7, false), static_cast<int64_t>(0xFEFFFFFFFFFFFFFFu));
}

TEST(DBitConverterTest, FixedPointTruncatesTowardZeroInSinglePrecision) {
    struct Case {
        float value;
        int32_t fixed;
    };
    // Truncation shows in -1.239, which gives -123 where rounding down would give -124. At the
    // int32 edge the products snap to multiples of 128: 21474834 * 100 = 2147483400 becomes
    // 2147483392, which fits, and -21474836 * 100 = -2147483600 becomes -2147483648, the smallest
    // int32.
    const Case cases[] = {
        {1.239f, 123},
        {-1.239f, -123},
        {-0.5f, -50},
        {0.009f, 0},
        {-0.009f, 0},
        // 0.29f * 100 rounds to 29 in single precision; in double it would truncate to 28.
        {0.29f, 29},
        {2e7f, 2000000000},
        {-2e7f, -2000000000},
        // The largest and smallest floats whose products are still int32 values.
        {21474834.0f, 2147483392},
        {-21474836.0f, std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DBitConverter::FloatToFixed(c.value), c.fixed) << c.value;
    }
    // Digits dropped on the way out don't come back: 1.239 is stored as 123 and returns as 1.23.
    EXPECT_EQ(DBitConverter::FixedToFloat(123), 1.23f);
    EXPECT_EQ(DBitConverter::FixedToFloat(-50), -0.5f);
}

TEST(DBitConverterTest, FloatsWithoutAFixedPointValueAreRejected) {
    // The first two are the nearest floats outside the accepted range. 21474836 * 100 rounds up to
    // 2147483648, one more than an int32 holds, although the same value with a minus sign is
    // accepted. NaN compares false with every number, so a check made only of "too small" and "too
    // large" comparisons would let it through.
    const float values[] = {21474836.0f,
                            -21474838.0f,
                            3e38f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float value : values) {
        EXPECT_THROW(DBitConverter::FloatToFixed(value), engine::ArgumentError) << value;
        EXPECT_THROW(DBitConverter::GetBytes(value, true), engine::ArgumentError) << value;
    }
}

TEST(DBitConverterTest, MissingBufferIsLoggedAndRaised) {
    const std::function<void()> reads[] = {
        [] { DBitConverter::ToInt(nullptr, 0, true); },
        [] { DBitConverter::ToShort(nullptr, 0, true); },
        [] { DBitConverter::ToLong(nullptr, 0, false); },
        [] { DBitConverter::ToFloat(nullptr, 0, true); },
    };
    for (const auto& read : reads) {
        // A capture per read ties the single expected entry to that read; one shared by the loop
        // would collect the entries of all four.
        engine::LogCapture log;
        EXPECT_THROW(read(), engine::MissingBufferError);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].type, LogType::Error);
        EXPECT_EQ(log.Entries()[0].message, "Buffer Is Null !");
    }
    // An empty buffer is a buffer: it is short, not missing.
    const Bytes empty;
    engine::LogCapture log;
    EXPECT_THROW(DBitConverter::ToInt(&empty, 0, true), engine::IndexOutOfRangeError);
    EXPECT_TRUE(
        log.Contains(LogType::Error, "Invalid Length , Current Length:0 , Need Length : 4"));
}

TEST(DBitConverterTest, ShortBuffersAreLoggedAndNeverReadPastTheEnd) {
    struct Case {
        const char* name;
        std::function<void(const Bytes&)> read;
        const char* logLine;  // nullptr: the range check fails without a line
    };
    // Fixes the start index and leaves the buffer open, so the table can hold int reads that
    // differ only in where they begin.
    const auto toInt = [](int32_t at) {
        return [at](const Bytes& b) { DBitConverter::ToInt(b, at, true); };
    };
    // The needed length is the start index plus the width of the type, such as 5 + 4 = 9 or 8 + 4
    // = 12. For the largest int32 index the sum is 2147483651, which an int32 can't hold; wrapped
    // around it would be negative and seem to fit in 8 bytes.
    const Case cases[] = {
        {"int over the end", toInt(5), "Invalid Length , Current Length:8 , Need Length : 9"},
        {"short one byte left", [](const Bytes& b) { DBitConverter::ToShort(b, 7, true); },
         "Invalid Length , Current Length:8 , Need Length : 9"},
        {"long on a short buffer", [](const Bytes& b) { DBitConverter::ToLong(b, 1, false); },
         "Invalid Length , Current Length:8 , Need Length : 9"},
        {"float past the end", [](const Bytes& b) { DBitConverter::ToFloat(b, 8, true); },
         "Invalid Length , Current Length:8 , Need Length : 12"},
        {"huge index does not wrap", toInt(std::numeric_limits<int32_t>::max()),
         "Invalid Length , Current Length:8 , Need Length : 2147483651"},
        {"negative index", toInt(-1), nullptr},
        {"very negative index", toInt(std::numeric_limits<int32_t>::min()), nullptr},
    };
    const Bytes bytes = FromHex("01 02 03 04 05 06 07 08");
    for (const auto& c : cases) {
        engine::LogCapture log;
        EXPECT_THROW(c.read(bytes), engine::IndexOutOfRangeError) << c.name;
        if (c.logLine) {
            ASSERT_EQ(log.Entries().size(), 1u) << c.name;
            EXPECT_EQ(log.Entries()[0].type, LogType::Error) << c.name;
            EXPECT_EQ(log.Entries()[0].message, c.logLine) << c.name;
        } else {
            // A negative index needs its own refusal, since -1 + 4 = 3 would pass a comparison
            // with the 8 bytes present.
            EXPECT_TRUE(log.Entries().empty()) << c.name;
        }
    }
}

}  // namespace
