#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/pointer_filter.h"

namespace engine {
class Camera;
class GameObject;
}  // namespace engine

namespace Tessel {

// Lets pointer events over one object's rectangle through the graphics on its own object (the
// circular guidance hole's cover) and blocks every other point. Without a target, or with a
// target that has no rectangle, every point is blocked.
class GuidanceEventPenetrate : public engine::Behaviour, public engine::PointerFilter {
  public:
    engine::Ref<engine::GameObject> _targetGo;

    void SetTargetObject(engine::GameObject* target);

    bool IsRaycastLocationValid(engine::Vector2 sp, const engine::Camera* eventCamera) override;
};

}  // namespace Tessel
