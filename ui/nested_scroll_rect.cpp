/*
 * Connects a scroll view's drag events to the shared routing. Awake finds both views, and the
 * handlers then pass them with the event to NestedDragRouting. The views are looked up through
 * their references on each event, and the routing skips one that is null.
 */
#include "ui/nested_scroll_rect.h"

#include "engine/core/errors.h"
#include "engine/core/transform.h"
#include "ui/nested_drag_routing.h"

namespace Tessel {

void NestedScrollRect::Awake() {
    // Overwrites whatever was assigned before, unlike anotherScrollRect, which is kept when set.
    thisScrollRect = GetComponent<engine::ScrollView>();
    if (engine::Transform* content = GetTransform().Find("Viewport/Content")) {
        Content = &content->GetGameObject();
    }
    if (!thisScrollRect) {
        throw engine::MissingReferenceError("NestedScrollRect on '" + GetGameObject().Name() +
                                            "' needs a scroll view on its object");
    }
    if (!anotherScrollRect) {
        // The first scroll view found upwards is this object's own; the outer one is the next.
        if (engine::Transform* parent = GetTransform().Parent()) {
            anotherScrollRect =
                parent->GetGameObject().GetComponentInParent<engine::ScrollView>(true);
        }
        if (!anotherScrollRect) {
            throw engine::MissingReferenceError("NestedScrollRect on '" + GetGameObject().Name() +
                                                "' found no scroll view around its own");
        }
    }
}

void NestedScrollRect::OnBeginDrag(engine::PointerEvent& event) {
    NestedDragRouting::BeginDrag(anotherScrollRect.Get(), event);
}

void NestedScrollRect::OnDrag(engine::PointerEvent& event) {
    NestedDragRouting::Drag(thisScrollRect.Get(), anotherScrollRect.Get(), thisIsUpAndDown, event);
}

// The clamp must come first, while the inner view is still disabled. Enabling both before
// forwarding means the outer view is switched on when it receives the end of the drag.
void NestedScrollRect::OnEndDrag(engine::PointerEvent& event) {
    NestedDragRouting::ClampInactiveInner(thisScrollRect.Get());
    NestedDragRouting::EnableBoth(thisScrollRect.Get(), anotherScrollRect.Get());
    NestedDragRouting::ForwardEndDrag(anotherScrollRect.Get(), event);
}

}  // namespace Tessel
