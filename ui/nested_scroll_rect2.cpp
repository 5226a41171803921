/*
 * Feeds the drag events of an inner scroll view and the list around it into NestedDragRouting.
 * GetCom fills the two references and each handler passes them on, so with IsInitWhenAwake off
 * GetCom has to be called before the first drag. One drag runs through begin, repeated moves and
 * end.
 */
#include "ui/nested_scroll_rect2.h"

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "ui/nested_drag_routing.h"

namespace Tessel {

void NestedScrollRect2::Start() {
    if (IsInitWhenAwake) {
        GetCom();
    }
}

void NestedScrollRect2::GetCom() {
    thisScrollRect = GetComponent<engine::ScrollView>();
    // A list set beforehand wins and skips the search, so calling GetCom again then renews only
    // thisScrollRect.
    if (anotherScrollRect) {
        return;
    }
    // A vertical list on this object is the inner view itself, never the outer one.
    for (auto* list : GetGameObject().GetComponentsInParent<engine::VerticalRecyclingList>(true)) {
        if (list != thisScrollRect.Get()) {
            anotherScrollRect = list;
            return;
        }
    }
    throw engine::MissingReferenceError("NestedScrollRect2 on '" + GetGameObject().Name() +
                                        "' found no vertical recycling list around it");
}

void NestedScrollRect2::OnBeginDrag(engine::PointerEvent& event) {
    NestedDragRouting::BeginDrag(anotherScrollRect.Get(), event);
}

void NestedScrollRect2::OnDrag(engine::PointerEvent& event) {
    NestedDragRouting::Drag(thisScrollRect.Get(), anotherScrollRect.Get(), thisIsUpAndDown, event);
}

void NestedScrollRect2::OnEndDrag(engine::PointerEvent& event) {
    NestedDragRouting::ClampInactiveInner(thisScrollRect.Get());
    NestedDragRouting::ForwardEndDrag(anotherScrollRect.Get(), event);
    NestedDragRouting::EnableBoth(thisScrollRect.Get(), anotherScrollRect.Get());
}

}  // namespace Tessel
