/*
 * Checks number formatting and parsing from both sides. Tables pair floats with the exact text
 * GeneralNumberText must give, and texts with the value ParsePlainNumber must give or with a
 * refusal. A final test chains the two, so a change to one that the other cannot read back shows
 * up there.
 */
#include "util/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using Tessel::GeneralNumberText;
using Tessel::ParsePlainNumber;

// A whole number with more digits than the precision goes to exponent form: 9999999 has seven and
// stays plain, 10000000 has eight. On the small side 0.0001 is still plain and 0.00001 is not. The
// exponent has at least two digits, and negative zero loses its sign.
TEST(NumberTextTest, SevenSignificantDigitsSwitchToExponentFromTenMillion) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {1.0f, "1"},
        {-42.0f, "-42"},
        {9999999.0f, "9999999"},
        {-9999999.0f, "-9999999"},
        {10000000.0f, "1E+07"},
        {-10000000.0f, "-1E+07"},
        {12345678.0f, "1.234568E+07"},
        {16777216.0f, "1.677722E+07"},
        {123456789.0f, "1.234568E+08"},
        {3.0e38f, "3E+38"},
        // Fractions: the float's own digits, trailing zeros dropped.
        {0.1f, "0.1"},
        {0.5f, "0.5"},
        {59.94006f, "59.94006"},
        {1.0f / 3, "0.3333333"},
        {123.456789f, "123.4568"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
        {1.5e-7f, "1.5E-07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GeneralNumberText(c.value), c.text) << c.value;
    }
    EXPECT_EQ(GeneralNumberText(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(GeneralNumberText(std::numeric_limits<float>::infinity()), "Infinity");
    EXPECT_EQ(GeneralNumberText(-std::numeric_limits<float>::infinity()), "-Infinity");
}

TEST(NumberTextTest, OtherPrecisionsMoveTheSwitch) {
    EXPECT_EQ(GeneralNumberText(123456.0, 3), "1.23E+05");
    EXPECT_EQ(GeneralNumberText(999.0, 3), "999");
    EXPECT_EQ(GeneralNumberText(0.1, 15), "0.1");
    EXPECT_EQ(GeneralNumberText(123456789012345.0, 15), "123456789012345");
    // Sixteen digits against a precision of 15, so the last two, 56, round to 6.
    EXPECT_EQ(GeneralNumberText(1234567890123456.0, 15), "1.23456789012346E+15");
    // Out of range digit counts are clamped instead of failing.
    EXPECT_EQ(GeneralNumberText(26.0, 0), "3E+01");
    // The result has 17 significant digits, the most this call yields although 40 were asked for.
    EXPECT_EQ(GeneralNumberText(0.1, 40), "0.10000000000000001");
}

// Outer white space is ignored, inner is not. A value too small for a float becomes 0 (1e-60),
// while one too large is refused (1e50).
TEST(NumberTextTest, PlainNumbersParseAndEverythingElseIsRefused) {
    const struct {
        const char* text;
        float value;
    } plain[] = {
        {"0", 0},         {"12", 12},        {"-3.5", -3.5f},     {"+7", 7},
        {" \t12 \n", 12}, {"1E+07", 1.0e7f}, {"1.5e-3", 0.0015f}, {".5", 0.5f},
        {"5.", 5},        {"-0", 0},         {"1e-60", 0},        {"9999999", 9999999},
    };
    for (const auto& c : plain) {
        std::optional<float> value = ParsePlainNumber(c.text);
        // Must stop the test here, since reading an empty optional below is undefined.
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    for (const char* text :
         {"", " ", "abc", "12abc", "x12", "+-1", "--1", "-", ".", "1e", "1e+", "0x10", "1,000",
          "1 2", "inf", "-infinity", "nan", "1e50", "Score: 12"}) {
        EXPECT_FALSE(ParsePlainNumber(text).has_value()) << '"' << text << '"';
    }
}

TEST(NumberTextTest, WhatIsWrittenReadsBackToTheSameShownNumber) {
    for (float value : {0.0f, -17.0f, 9999999.0f, 10000000.0f, 12345678.0f, 2.5e20f}) {
        const std::string text = GeneralNumberText(value);
        std::optional<float> back = ParsePlainNumber(text);
        ASSERT_TRUE(back.has_value()) << text;
        // Texts are compared, not floats: 12345678 is written as 1.234568E+07, which reads back as
        // 12345680 and is written the same way again.
        EXPECT_EQ(GeneralNumberText(*back), text);
    }
}

}  // namespace
