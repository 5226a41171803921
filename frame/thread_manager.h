#pragma once

#include "frame/base.h"

namespace Tessel {

// The download worker (registered as "ThreadManager").
class ThreadManager : public Manager {};

}  // namespace Tessel
