/*
 * Checks that an instant becomes the millisecond count the local wall clock would give if read as
 * UTC, that is, UTC milliseconds plus the zone's offset. The result depends on the process's time
 * zone, so each test first sets one through a scoped object. Instants are built from 100 ns ticks,
 * fine enough to show how fractions of a millisecond are cut. The logging test brackets the logged
 * numbers between two clock readings.
 */
#include "ui/time_pass_mill_second.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/debug.h"

namespace {

using std::chrono::system_clock;
using Tessel::TimePassMillSecond;
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

// Sets the process's time zone for the test and puts the previous one back.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* previous = getenv("TZ")) {
            // Copied into a string before setenv, which may invalidate the pointer that getenv
            // returned.
            m_previous = previous;
        }
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed TZ; not every local time function rereads it by
        // itself.
        tzset();
    }
    ~TimeZone() {
        if (m_previous) {
            setenv("TZ", m_previous->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    // Holds nothing if TZ was not set before; the destructor then removes the variable.
    std::optional<std::string> m_previous;
};

// One tick is 100 ns, so 15'000 ticks are 1.5 ms.
system_clock::time_point At(int64_t ticksSinceEpoch) {
    return system_clock::time_point(
        std::chrono::duration_cast<system_clock::duration>(Ticks(ticksSinceEpoch)));
}

constexpr int64_t kHourMs = 3'600'000;
// 2024-01-15 12:00:00 UTC and 2024-07-15 12:00:00 UTC, in milliseconds since the epoch.
constexpr int64_t kWinterMs = 1'705'320'000'000;
constexpr int64_t kSummerMs = 1'721'044'800'000;

// In these zone strings a positive offset lies west of Greenwich, hence the negative expectation
// for "UTC+5:30". The M3.2.0 and M11.1.0 rules put July within daylight saving time, so the same
// zone gives -5 hours in January and -4 in July.
TEST(TimePassMillSecondTest, CountsTheLocalWallClockAsIfItWereUtc) {
    const struct {
        const char* zone;
        int64_t unixMs;
        int64_t offsetMs;
    } cases[] = {
        {"UTC0", kWinterMs, 0},
        {"UTC-8", kWinterMs, 8 * kHourMs},  // eight hours east of Greenwich
        {"UTC+5:30", kWinterMs, -(5 * kHourMs + 30 * 60'000)},
        // Daylight saving time moves the offset with the instant.
        {"EST5EDT,M3.2.0,M11.1.0", kWinterMs, -5 * kHourMs},
        {"EST5EDT,M3.2.0,M11.1.0", kSummerMs, -4 * kHourMs},
    };
    for (const auto& c : cases) {
        TimeZone zone(c.zone);
        // 0.9999 ms past the whole millisecond: cut, not rounded.
        const int64_t ticks = c.unixMs * 10'000 + 9'999;
        EXPECT_EQ(TimePassMillSecond::LocalMilliseconds(At(ticks)), c.unixMs + c.offsetMs)
            << c.zone;
    }
}

TEST(TimePassMillSecondTest, InstantsBeforeTheEpochAreCutTowardZero) {
    TimeZone zone("UTC0");
    // Rounding down would give -2 here and -1 for the next line.
    EXPECT_EQ(TimePassMillSecond::LocalMilliseconds(At(-15'000)), -1);  // -1.5 ms
    EXPECT_EQ(TimePassMillSecond::LocalMilliseconds(At(-5'000)), 0);
    EXPECT_EQ(TimePassMillSecond::LocalMilliseconds(At(0)), 0);
}

// The number at the end of the one warning line that starts with `prefix`.
int64_t LoggedNumber(const engine::LogCapture& log, const std::string& prefix) {
    for (const auto& entry : log.Entries()) {
        if (entry.type == engine::LogType::Warning && entry.message.rfind(prefix, 0) == 0) {
            return std::stoll(entry.message.substr(prefix.size()));
        }
    }
    // Marks the test as failed without leaving the function, so a value must still be returned.
    ADD_FAILURE() << "no warning line starting with \"" << prefix << "\"";
    return 0;
}

TEST(TimePassMillSecondTest, StartAndEndLogTheLocalNow) {
    TimeZone zone("UTC-8");
    engine::LogCapture log;
    // The logged values are whole milliseconds. An unfloored reading could lie a fraction above a
    // start logged within the same millisecond and fail the comparison.
    const auto before = std::chrono::floor<std::chrono::milliseconds>(system_clock::now());
    TimePassMillSecond::ToStart();
    TimePassMillSecond::ToEnd();
    const auto after = std::chrono::floor<std::chrono::milliseconds>(system_clock::now());
    ASSERT_EQ(log.Count(engine::LogType::Warning), 2u);
    const int64_t start = LoggedNumber(log, "start mill =");
    const int64_t end = LoggedNumber(log, "start end =");
    const int64_t offset = 8 * kHourMs;
    EXPECT_GE(start, before.time_since_epoch().count() + offset);
    EXPECT_LE(start, end);
    EXPECT_LE(end, after.time_since_epoch().count() + offset);
}

}  // namespace
