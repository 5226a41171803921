#pragma once

#include "frame/base.h"

namespace Tessel {

// The game-server connection and its event queue (registered as "NetworkManager").
class NetworkManager : public Manager {};

}  // namespace Tessel
