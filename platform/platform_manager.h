#pragma once

#include "frame/base.h"

namespace Tessel {

// The phone SDK bridge (registered as "PlatformManager").
class PlatformManager : public Manager {};

}  // namespace Tessel
