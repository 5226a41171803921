#pragma once

#include "engine/core/math.h"

namespace engine {

class Camera;

// A component that has the last word on whether a pointer at a screen point hits the graphics on
// its object and below: the hit test asks every enabled filter on the hit graphic's object and
// its ancestors, and one that answers false lets the point fall through to what lies beneath. A
// graphic may be its own filter. `eventCamera` is the camera that shows the canvas (null over the
// screen); `screenPoint` is in pixels from the screen's lower-left corner.
class PointerFilter {
  public:
    virtual ~PointerFilter() = default;
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) = 0;
};

}  // namespace engine
