#pragma once

#include "frame/base.h"

namespace Tessel {

// Scene loading (registered as "SceneManager").
class SceneManager : public Manager {};

}  // namespace Tessel
