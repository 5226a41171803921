#pragma once

#include <cstdint>
#include <string>

namespace Tessel {

// Purchase bill numbers in a base-61 notation: digits 0-9, a-z, then A-Y. "Z" is no digit, so it
// separates the numbers of a bill.
class TradeNoCreater {
  public:
    TradeNoCreater() = default;

    // The digit of a value from 0 to 60; any other value gives the UTF-16 code unit of that code
    // (truncated to 16 bits).
    static char16_t _10to61_(int64_t i);
    // The base-61 digits, most significant first; "0" for 0, "" for a negative value.
    static std::string _10To61(int64_t i);
    // Every argument and then the current time as a file time (100-nanosecond intervals since
    // 1601-01-01 00:00 UTC) in base 61, each followed by "Z".
    static std::string CreateBillNo(int64_t serverid, int64_t loginId, int64_t uuid,
                                    int64_t channelID, int64_t goodsid, int64_t goodscount);
};

}  // namespace Tessel
