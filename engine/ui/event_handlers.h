/*
 * Declares one abstract interface per input event, each with a single method that takes the
 * event's data by mutable reference. ExecuteEvents finds implementers by dynamic_cast on an
 * object's components, so deriving from an interface is enough and nothing is registered.
 */
#pragma once

#include "engine/ui/event_data.h"

namespace engine {

// Interfaces a component implements to receive input events delivered to its object.
class IEventSystemHandler {
  public:
    virtual ~IEventSystemHandler() = default;
};

// Virtual inheritance gives a component that handles several events one shared IEventSystemHandler
// base, so converting it to that base isn't ambiguous.
#define TESSEL_EVENT_HANDLER(Interface, Method, Data)      \
    class Interface : public virtual IEventSystemHandler { \
      public:                                              \
        virtual void Method(Data& eventData) = 0;          \
    }

TESSEL_EVENT_HANDLER(IPointerClickHandler, OnPointerClick, PointerEventData);
TESSEL_EVENT_HANDLER(IPointerDownHandler, OnPointerDown, PointerEventData);
TESSEL_EVENT_HANDLER(IPointerUpHandler, OnPointerUp, PointerEventData);
TESSEL_EVENT_HANDLER(IPointerEnterHandler, OnPointerEnter, PointerEventData);
TESSEL_EVENT_HANDLER(IPointerExitHandler, OnPointerExit, PointerEventData);
TESSEL_EVENT_HANDLER(IBeginDragHandler, OnBeginDrag, PointerEventData);
TESSEL_EVENT_HANDLER(IDragHandler, OnDrag, PointerEventData);
TESSEL_EVENT_HANDLER(IEndDragHandler, OnEndDrag, PointerEventData);
TESSEL_EVENT_HANDLER(IDropHandler, OnDrop, PointerEventData);
TESSEL_EVENT_HANDLER(IScrollHandler, OnScroll, PointerEventData);
// Execute deduces the data type from both its argument and the method pointer, so the type named
// here must match what the sender passes exactly.
TESSEL_EVENT_HANDLER(ISelectHandler, OnSelect, BaseEventData);
TESSEL_EVENT_HANDLER(IUpdateSelectedHandler, OnUpdateSelected, BaseEventData);
TESSEL_EVENT_HANDLER(IDeselectHandler, OnDeselect, BaseEventData);
TESSEL_EVENT_HANDLER(IMoveHandler, OnMove, AxisEventData);

#undef TESSEL_EVENT_HANDLER

}  // namespace engine
