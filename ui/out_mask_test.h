#pragma once

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_filter.h"

namespace engine {
class Camera;
class RectTransform;
}  // namespace engine

namespace Tessel {

// An overlay with a rectangular hole over a target element's bounds, taken once per SetTarget:
// the hole does not follow the target when it moves later. Without a target (or before one is
// set) it is a plain full cover that blocks every pointer event; with one, events inside the
// target's rectangle pass through.
class OutMaskTest : public engine::Graphic, public engine::PointerFilter {
  public:
    // Null removes the hole.
    void SetTarget(engine::RectTransform* target);
    // Computes the hole from the target, once after each SetTarget. Throws
    // engine::MissingReferenceError when the mask's object had no rectangle transform when the
    // mask was created.
    void _RefreshView();
    // The hole's lower-left and upper-right corners in the mask's space; both zero is no hole.
    // The mesh is rebuilt only when they change.
    void _SetTarget(engine::Vector3 tarMin, engine::Vector3 tarMax);

    bool IsRaycastLocationValid(engine::Vector2 sp, const engine::Camera* eventCamera) override;

  protected:
    void Awake() override;
    // The plain rectangle without a hole; otherwise eight vertices (the outer corners, then the
    // hole's, each from the upper-left clockwise) and eight triangles joining them.
    void FillMesh(engine::MeshBuilder& builder) override;

  private:
    engine::Ref<engine::RectTransform> _target;
    engine::Vector3 _targetMin{0, 0, 0};
    engine::Vector3 _targetMax{0, 0, 0};
    bool _canRefresh = true;
    engine::Ref<engine::RectTransform> _cacheTrans;
};

}  // namespace Tessel
