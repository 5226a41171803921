#pragma once

#include "engine/core/component.h"
#include "engine/ui/pointer_filter.h"

namespace engine {

class Camera;
class RectTransform;

// Clips the maskable graphics on its object and below it to its rectangle as the screen shows
// it (the box around its corners when rotated), in whole pixels: those whose centres fall
// inside. Nested clips clip to the overlap. No stencil is involved, so clips cost nothing per
// pixel and cross the turns of nested canvases. As a pointer filter it refuses points outside
// its rectangle, so what is clipped away is not hit either.
class RectClip : public Behaviour, public PointerFilter {
  public:
    // Null when the object has a plain transform.
    RectTransform* GetRectTransform() const;

    bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;
};

}  // namespace engine
