#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/recycle/recycling_list.h"
#include "engine/ui/event_listeners.h"
#include "engine/ui/scroll_view.h"

namespace Tessel {

// NestedScrollRect for a view inside a vertical recycling list: binds itself when it starts (or
// when the scripts call GetCom), and ends a drag by handing it to the list before both views
// are enabled again, so the list's pull-to-load sees the drag end first.
class NestedScrollRect2 : public engine::Behaviour,
                          public engine::DragStartListener,
                          public engine::DragListener,
                          public engine::DragEndListener {
  public:
    engine::Ref<engine::VerticalRecyclingList> anotherScrollRect;
    bool thisIsUpAndDown = true;
    bool IsInitWhenAwake = true;
    engine::Ref<engine::ScrollView> thisScrollRect;

    // Takes this object's scroll view and, when none was set, the nearest vertical recycling
    // list from this object upwards (other than this object's own view). Raises
    // MissingReferenceError without one.
    void GetCom();

    void OnBeginDrag(engine::PointerEvent& event) override;
    void OnDrag(engine::PointerEvent& event) override;
    void OnEndDrag(engine::PointerEvent& event) override;

  protected:
    void Start() override;
};

}  // namespace Tessel
