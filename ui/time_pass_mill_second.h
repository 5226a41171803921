#pragma once

#include <chrono>
#include <cstdint>

namespace Tessel {

// Time stamps for timing logs.
class TimePassMillSecond {
  public:
    // Each writes the warning log line "start mill =" (ToStart) or "start end =" (ToEnd)
    // followed by LocalMilliseconds of now.
    static void ToStart();
    static void ToEnd();

    // Milliseconds from 1970-01-01 00:00:00 to the local wall-clock time of `now` (in the time
    // zone of the device, TZ included), counted as if that wall-clock time were UTC: the Unix
    // time plus the local offset from UTC at that instant. Whole 100-nanosecond ticks are
    // divided by 10 000, cut toward zero (so before 1970 too).
    static int64_t LocalMilliseconds(std::chrono::system_clock::time_point now);
};

}  // namespace Tessel
