#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/object.h"

namespace Tessel {

// Settings of one scene-object pool, as a layout would describe it. `template_` carries the
// trailing "_" because "template" is a keyword.
struct PoolInfo {
    std::string poolName;
    engine::Ref<engine::GameObject> template_;
    int poolSize = 0;
    bool fixedSize = false;
};

}  // namespace Tessel
