#pragma once

#include <memory>
#include <vector>

#include "frame/base.h"
#include "script/timer_info.h"

namespace Tessel {

// Script timers (registered as "TimeManager"): ticks every registered entry once per interval.
class TimerManager : public Manager {
  public:
    // Schedules Run now and then every `value` seconds; each call adds one more schedule.
    void StartTimer(float value);
    // Cancels every schedule of Run.
    void StopTimer();

    // Appends the entry unless it is already registered. A null entry throws
    // engine::ArgumentError.
    void AddTimerEvent(std::shared_ptr<TimerInfo> info);
    // The three below do nothing for an entry that is not registered.
    // Marks the entry; it leaves at the end of the next tick.
    void RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void StopTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info);

    float Interval() const { return interval; }
    // Does not reschedule.
    void SetInterval(float value) { interval = value; }

    // One tick.
    void Run();

    const std::vector<std::shared_ptr<TimerInfo>>& Objects() const { return objects; }

  protected:
    void Start() override;

  private:
    bool Contains(const std::shared_ptr<TimerInfo>& info) const;

    float interval = 0;
    std::vector<std::shared_ptr<TimerInfo>> objects;
};

}  // namespace Tessel
