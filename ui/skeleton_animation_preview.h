#pragma once

#include <string>

#include "engine/core/component.h"

namespace Tessel {

// Names the animation a skeleton is previewed with while a layout is edited; the game does
// nothing with it.
class SkeletonAnimationPreview : public engine::Behaviour {
  public:
    std::string animationName;
};

}  // namespace Tessel
