#pragma once

#include "frame/base.h"

namespace Tessel {

// Object pools (registered as "ObjectPoolManager").
class ObjectPoolManager : public Manager {};

}  // namespace Tessel
