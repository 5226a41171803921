/*
 * Turns a clip's rectangle into a yes or no for pointer hits.
 */
#include "engine/ui/rect_clip.h"

#include "engine/ui/rect_transform.h"

namespace engine {

RectTransform* RectClip::GetRectTransform() const {
    return dynamic_cast<RectTransform*>(&GetTransform());
}

bool RectClip::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) {
    const RectTransform* rect = GetRectTransform();
    // A disabled clip, or one without a rectangle, refuses no point.
    return !IsActiveAndEnabled() || !rect ||
           RectContainsScreenPoint(*rect, screenPoint, eventCamera);
}

}  // namespace engine
