#include "ui/time_pass_mill_second.h"

#include <time.h>

#include <string>

#include "engine/core/debug.h"

namespace Tessel {
namespace {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

// The local offset from UTC at `seconds` since the epoch, in seconds; 0 when the C library
// cannot place the instant.
long LocalOffsetSeconds(time_t seconds) {
    // Follows a change of the time zone while running, as the device's clock does.
    tzset();
    struct tm local {};
    if (!localtime_r(&seconds, &local)) {
        return 0;
    }
    return local.tm_gmtoff;
}

}  // namespace

int64_t TimePassMillSecond::LocalMilliseconds(std::chrono::system_clock::time_point now) {
    const auto ticks = std::chrono::floor<Ticks>(now.time_since_epoch());
    const auto seconds = std::chrono::floor<std::chrono::seconds>(ticks);
    const Ticks local = ticks + std::chrono::seconds(LocalOffsetSeconds(seconds.count()));
    return local.count() / 10'000;
}

void TimePassMillSecond::ToStart() {
    engine::Debug::LogWarning("start mill =" +
                              std::to_string(LocalMilliseconds(std::chrono::system_clock::now())));
}

void TimePassMillSecond::ToEnd() {
    engine::Debug::LogWarning("start end =" +
                              std::to_string(LocalMilliseconds(std::chrono::system_clock::now())));
}

}  // namespace Tessel
