/*
 * Checks the base-61 digits and numbers and the bill number built from them. The alphabet stops at
 * Y, which leaves Z free to end each part of a bill number. The last test decodes the time part
 * and compares it with clock readings taken around the call.
 */
#include "util/trade_no_creater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace {

using Tessel::TradeNoCreater;

// Counts 100-nanosecond steps from 1601, the Windows file time; the constant is the distance from
// there to 1970.
int64_t FileTimeNow() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100 +
           116444736000000000;
}

// Reverses _10To61: "10" gives 1 * 61 + 0 = 61.
int64_t FromBase61(const std::string& digits) {
    const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXY";
    int64_t value = 0;
    for (char c : digits) {
        size_t digit = alphabet.find(c);
        EXPECT_NE(digit, std::string::npos) << c;
        value = value * 61 + static_cast<int64_t>(digit);
    }
    return value;
}

// Codes are cut to 16 bits, so 0x10041 becomes 0x41, an A.
TEST(TradeNoCreaterTest, DigitsOfTheBase61Alphabet) {
    const std::pair<int64_t, char16_t> cases[] = {
        {0, u'0'},
        {9, u'9'},
        {10, u'a'},
        {35, u'z'},
        {36, u'A'},
        {60, u'Y'},
        // Outside the alphabet: the character with that code.
        {61, u'='},
        {90, u'Z'},
        {0x4e2d, u'中'},
        {0x1'0041, u'A'},
        {-1, u'\xffff'},
    };
    for (const auto& [value, digit] : cases) {
        EXPECT_EQ(TradeNoCreater::_10to61_(value), digit) << value;
    }
}

TEST(TradeNoCreaterTest, NumbersInBase61) {
    // 3720 is 60 * 61 + 60, hence YY. Negative numbers give an empty text.
    const std::pair<int64_t, std::string> cases[] = {
        {0, "0"},        {7, "7"},     {60, "Y"}, {61, "10"},
        {3721, "100"},   {3720, "YY"}, {-5, ""},  {std::numeric_limits<int64_t>::min(), ""},
        {226980, "YYY"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(TradeNoCreater::_10To61(value), text) << value;
    }
    const int64_t largest = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(FromBase61(TradeNoCreater::_10To61(largest)), largest);
}

TEST(TradeNoCreaterTest, BillNumberEndsWithTheCurrentFileTime) {
    const int64_t before = FileTimeNow();
    const std::string bill = TradeNoCreater::CreateBillNo(1, 2, 3, 4, 5, 6);
    const int64_t after = FileTimeNow();

    const std::string prefix = "1Z2Z3Z4Z5Z6Z";
    ASSERT_EQ(bill.rfind(prefix, 0), 0u) << bill;
    ASSERT_EQ(bill.back(), 'Z');
    const std::string time = bill.substr(prefix.size(), bill.size() - prefix.size() - 1);
    ASSERT_EQ(time.find('Z'), std::string::npos) << bill;
    EXPECT_GE(FromBase61(time), before);
    EXPECT_LE(FromBase61(time), after);

    const std::string large = TradeNoCreater::CreateBillNo(61, 3721, 0, -1, 60, 1234567890123);
    // The -1 leaves nothing between its neighbours' separators, hence ZZ.
    EXPECT_EQ(large.rfind("10Z100Z0ZZYZ" + TradeNoCreater::_10To61(1234567890123) + "Z", 0), 0u)
        << large;
}

}  // namespace
