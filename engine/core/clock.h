#pragma once

#include <chrono>

namespace engine {

// The frame loop's time source, in seconds since the clock was made.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
    // Waits until `Now()` reaches `seconds` (paces frames to the target rate).
    virtual void WaitUntil(double seconds) = 0;
};

// Wall time from the monotonic clock; waits by sleeping.
class RealClock final : public Clock {
  public:
    RealClock();
    double Now() const override;
    void WaitUntil(double seconds) override;

  private:
    std::chrono::steady_clock::time_point m_start;
};

// Time that moves only when told to: every frame-based behaviour is tested on it.
class ManualClock final : public Clock {
  public:
    double Now() const override { return m_now; }
    // Waiting jumps straight to the time waited for.
    void WaitUntil(double seconds) override;
    void Advance(double seconds);

  private:
    double m_now = 0.0;
};

}  // namespace engine
