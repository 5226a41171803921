/*
 * Builds a bill number by writing six ids and the current time in base 61, one after another. The
 * digits are 0-9, a-z and A-Y, which leaves Z free to close each part, so the parts can be told
 * apart again.
 */
#include "util/trade_no_creater.h"

#include <algorithm>
#include <chrono>

namespace Tessel {
namespace {

constexpr int64_t kBase = 61;
// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeAtUnixEpoch = 116444736000000000;

int64_t FileTimeNow() {
    using namespace std::chrono;
    using Ticks = duration<int64_t, std::ratio<1, 10'000'000>>;
    // The tick length of system_clock differs between platforms, so the cast fixes the unit before
    // an offset in that same unit is added.
    return duration_cast<Ticks>(system_clock::now().time_since_epoch()).count() +
           kFileTimeAtUnixEpoch;
}

}  // namespace

char16_t TradeNoCreater::_10to61_(int64_t i) {
    if (i >= 0 && i <= 9) {
        return static_cast<char16_t>(u'0' + i);
    }
    if (i >= 10 && i <= 35) {
        return static_cast<char16_t>(u'a' + (i - 10));
    }
    if (i >= 36 && i <= 60) {
        return static_cast<char16_t>(u'A' + (i - 36));
    }
    return static_cast<char16_t>(static_cast<uint64_t>(i) & 0xffff);
}

std::string TradeNoCreater::_10To61(int64_t i) {
    if (i == 0) {
        return "0";
    }
    std::string digits;
    // Digits come out lowest first: 125 gives 3, then 2, and the reversal turns "32" into "23".
    for (; i > 0; i /= kBase) {
        digits.push_back(static_cast<char>(_10to61_(i % kBase)));
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string TradeNoCreater::CreateBillNo(int64_t serverid, int64_t loginId, int64_t uuid,
                                         int64_t channelID, int64_t goodsid, int64_t goodscount) {
    std::string bill;
    // The order of the parts is the format: ids 1, 10, 36, 0, 61 and 2 start the text with
    // "1ZaZAZ0Z10Z2Z".
    for (int64_t part : {serverid, loginId, uuid, channelID, goodsid, goodscount, FileTimeNow()}) {
        bill += _10To61(part);
        bill += 'Z';
    }
    return bill;
}

}  // namespace Tessel
