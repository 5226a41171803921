#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/object.h"

namespace Tessel {

// A receiver of the timer manager's ticks.
class ITimerBehaviour {
  public:
    virtual ~ITimerBehaviour() = default;
    virtual void TimerUpdate() = 0;
};

// One entry of the timer manager, shared between the manager and whoever registered it.
class TimerInfo {
  public:
    // `target` must implement ITimerBehaviour; it is held weakly, like every engine object.
    TimerInfo(std::string className, engine::Object* target)
        : target(target), className(std::move(className)) {}

    int64_t tick = 0;
    bool stop = false;
    // Marked for removal; `delete` is reserved in C++.
    bool isDelete = false;
    engine::Ref<engine::Object> target;
    std::string className;
};

}  // namespace Tessel
