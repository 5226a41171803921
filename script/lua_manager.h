#pragma once

#include "frame/base.h"

namespace Tessel {

// The script host: owns the Lua state (registered as "LuaManager").
class LuaManager : public Manager {};

}  // namespace Tessel
