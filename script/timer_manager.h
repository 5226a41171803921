#pragma once

#include "frame/base.h"

namespace Tessel {

// Script timers (registered as "TimeManager").
class TimerManager : public Manager {};

}  // namespace Tessel
