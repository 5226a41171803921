/*
 * Switches two nested scroll views on and off as a drag changes direction. The functions are
 * static and keep no state, so the current choice lives only in the views' enabled flags.
 * ClampInactiveInner has to run before EnableBoth, which wipes out the sign that the inner view
 * was off.
 */
#include "ui/nested_drag_routing.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/scroll_view.h"

namespace Tessel {

bool NestedDragRouting::IsUpOrDown(engine::Vector2 movement) {
    // 45 < angle < 135 exactly when the sideways part is the larger; compared directly, so the
    // two boundary angles are not left to the rounding of an arc cosine.
    return !(std::fabs(movement.x) > std::fabs(movement.y));
}

void NestedDragRouting::BeginDrag(engine::ScrollView* outer, engine::PointerEvent& event) {
    if (outer) {
        outer->OnBeginDrag(event);
    }
}

void NestedDragRouting::Drag(engine::ScrollView* inner, engine::ScrollView* outer,
                             bool thisIsUpAndDown, engine::PointerEvent& event) {
    if (outer) {
        outer->OnDrag(event);
    }
    // With thisIsUpAndDown true, a move of (5, 2) is sideways, so innerOn is false and the outer
    // view takes over; (2, 5) turns the inner one back on.
    bool innerOn = IsUpOrDown(event.delta) ? thisIsUpAndDown : !thisIsUpAndDown;
    if (inner) {
        inner->SetEnabled(innerOn);
    }
    if (outer) {
        outer->SetEnabled(!innerOn);
    }
}

void NestedDragRouting::ClampInactiveInner(engine::ScrollView* inner) {
    if (inner && !inner->IsActiveAndEnabled()) {
        float position = inner->HorizontalNormalizedPosition();
        float clamped = std::clamp(position, 0.0f, 1.0f);
        if (clamped != position) {
            inner->SetHorizontalNormalizedPosition(clamped);
        }
    }
}

void NestedDragRouting::ForwardEndDrag(engine::ScrollView* outer, engine::PointerEvent& event) {
    if (outer) {
        outer->OnEndDrag(event);
    }
}

void NestedDragRouting::EnableBoth(engine::ScrollView* inner, engine::ScrollView* outer) {
    if (inner) {
        inner->SetEnabled(true);
    }
    if (outer) {
        outer->SetEnabled(true);
    }
}

}  // namespace Tessel
