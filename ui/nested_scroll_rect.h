#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/ui/event_listeners.h"
#include "engine/ui/scroll_view.h"

namespace Tessel {

// On a scroll view inside another one: each drag move goes to the view its direction is for
// (NestedDragRouting). Works from its settings alone; binds itself when created.
class NestedScrollRect : public engine::Behaviour,
                         public engine::DragStartListener,
                         public engine::DragListener,
                         public engine::DragEndListener {
  public:
    // The outer view; when empty at creation, the nearest scroll view above this object's.
    engine::Ref<engine::ScrollView> anotherScrollRect;
    // Whether this (inner) view is the one that scrolls up and down.
    bool thisIsUpAndDown = true;
    engine::Ref<engine::ScrollView> thisScrollRect;
    // The object at "Viewport/Content" below this one, when there is one.
    engine::Ref<engine::GameObject> Content;

    void OnBeginDrag(engine::PointerEvent& event) override;
    void OnDrag(engine::PointerEvent& event) override;
    void OnEndDrag(engine::PointerEvent& event) override;

  protected:
    // Raises MissingReferenceError without a scroll view on this object, or without an outer
    // one when none was set.
    void Awake() override;
};

}  // namespace Tessel
