/*
 * Declares one abstract listener interface per input event, for EventDelivery to look up by
 * dynamic_cast among an object's components. A component may derive from several and then hears
 * each kind through its own method.
 */
#pragma once

#include "engine/ui/input_event.h"

namespace engine {

// Interfaces a component implements to receive the input events delivered to its object (see
// EventDelivery).
class EventListener {
  public:
    virtual ~EventListener() = default;
};

// The virtual base keeps a single EventListener inside a component that derives from several
// listeners; the pure virtual method makes a concrete component implement each one it names.
#define TESSEL_EVENT_LISTENER(Listener, Method, Event) \
    class Listener : public virtual EventListener {    \
      public:                                          \
        virtual void Method(Event& event) = 0;         \
    }

TESSEL_EVENT_LISTENER(ClickListener, OnPointerClick, PointerEvent);
TESSEL_EVENT_LISTENER(PressListener, OnPointerDown, PointerEvent);
TESSEL_EVENT_LISTENER(ReleaseListener, OnPointerUp, PointerEvent);
TESSEL_EVENT_LISTENER(EnterListener, OnPointerEnter, PointerEvent);
TESSEL_EVENT_LISTENER(ExitListener, OnPointerExit, PointerEvent);
TESSEL_EVENT_LISTENER(DragStartListener, OnBeginDrag, PointerEvent);
TESSEL_EVENT_LISTENER(DragListener, OnDrag, PointerEvent);
TESSEL_EVENT_LISTENER(DragEndListener, OnEndDrag, PointerEvent);
TESSEL_EVENT_LISTENER(DropListener, OnDrop, PointerEvent);
TESSEL_EVENT_LISTENER(ScrollListener, OnScroll, PointerEvent);
// Selection events carry a plain InputEvent; Deliver's template accepts a method only with the
// same event type as the event passed.
TESSEL_EVENT_LISTENER(SelectListener, OnSelect, InputEvent);
TESSEL_EVENT_LISTENER(SelectedUpdateListener, OnUpdateSelected, InputEvent);
TESSEL_EVENT_LISTENER(DeselectListener, OnDeselect, InputEvent);
TESSEL_EVENT_LISTENER(MoveListener, OnMove, MoveEvent);

#undef TESSEL_EVENT_LISTENER

}  // namespace engine
