/*
 * Answers each pointer test from the target's current rectangle: false lets the point through,
 * true stops it here.
 */
#include "ui/guidance_event_penetrate.h"

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace Tessel {

void GuidanceEventPenetrate::SetTargetObject(engine::GameObject* target) {
    _targetGo = target;
}

bool GuidanceEventPenetrate::IsRaycastLocationValid(engine::Vector2 sp,
                                                    const engine::Camera* eventCamera) {
    engine::GameObject* target = _targetGo.Get();
    if (!target) {
        return true;
    }
    // Null for a plain transform; the && then skips the rectangle test and the result is true.
    const auto* rect = dynamic_cast<const engine::RectTransform*>(&target->GetTransform());
    return !(rect && engine::RectContainsScreenPoint(*rect, sp, eventCamera));
}

}  // namespace Tessel
