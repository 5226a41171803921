#pragma once

#include "frame/base.h"

namespace Tessel {

// The start-up driver (registered as "GameManager").
class GameManager : public Manager {};

}  // namespace Tessel
