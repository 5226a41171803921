#pragma once

#include "frame/base.h"

namespace Tessel {

// Asset bundles and their reference counts (registered as "ResourceManager").
class ResourceManager : public Manager {};

}  // namespace Tessel
