#pragma once

#include <optional>
#include <string>

#include "engine/core/component.h"

namespace engine {
class Skeleton;
class SkeletonAnimationState;
}  // namespace engine

namespace Tessel {

// Plays a named animation of the skeleton graphic beside it, looping on track 0, when it starts,
// unless it already started that animation.
class SkeletonPlayAnimByName : public engine::Behaviour {
  public:
    std::string playAnimationName;
    // The animation this component last started; none yet.
    std::optional<std::string> curAnimatioName;

    engine::SkeletonAnimationState* AnimationState() const { return state; }
    engine::Skeleton* GetSkeleton() const { return skeleton; }

  protected:
    // Without an initialised skeleton graphic beside it, it logs a warning and plays nothing; an
    // animation the skeleton does not have is an error of the hook.
    void Start() override;

  private:
    engine::SkeletonAnimationState* state = nullptr;
    engine::Skeleton* skeleton = nullptr;
};

}  // namespace Tessel
