#pragma once

#include "frame/base.h"

namespace Tessel {

// The loading screen (registered as "LoadingManager").
class LoadingManager : public Manager {};

}  // namespace Tessel
