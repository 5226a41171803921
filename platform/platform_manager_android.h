#pragma once

#include "platform/platform_manager.h"

namespace Tessel {

// The Android variant of the SDK bridge.
class PlatformManagerAndroid : public PlatformManager {};

}  // namespace Tessel
