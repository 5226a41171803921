#pragma once

#include "engine/core/math.h"
#include "engine/ui/input_event.h"

namespace engine {
class ScrollView;
}

namespace Tessel {

// The drag routing NestedScrollRect and NestedScrollRect2 share: the inner view (on the
// component's object) and the outer view it sits in take turns by the direction of each drag
// move. Null views are skipped.
class NestedDragRouting {
  public:
    // Whether a move counts as up or down: its angle to the upward direction is at most 45 or
    // at least 135 degrees (exactly 45 and 135 included; no movement counts as up or down).
    static bool IsUpOrDown(engine::Vector2 movement);

    static void BeginDrag(engine::ScrollView* outer, engine::PointerEvent& event);
    // Forwards the move to the outer view, then enables the view the move's direction is for:
    // the one that scrolls up and down for an up-or-down move, the other one for a sideways
    // move (`thisIsUpAndDown` says which of the two the inner view is).
    static void Drag(engine::ScrollView* inner, engine::ScrollView* outer, bool thisIsUpAndDown,
                     engine::PointerEvent& event);
    // When the inner view was switched off during the drag, its horizontal position is brought
    // back into 0 to 1.
    static void ClampInactiveInner(engine::ScrollView* inner);
    static void ForwardEndDrag(engine::ScrollView* outer, engine::PointerEvent& event);
    static void EnableBoth(engine::ScrollView* inner, engine::ScrollView* outer);
};

}  // namespace Tessel
