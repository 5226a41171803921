#pragma once

#include <any>
#include <functional>

#include "engine/core/component.h"
#include "engine/ui/event_handlers.h"

namespace engine {
class GameObject;
}

namespace Tessel {

// Turns the input events of one scene object into callbacks that receive the object; the event
// data is not passed on. Unset callbacks are skipped.
class LuaEventTrigger : public engine::Behaviour,
                        public engine::IPointerClickHandler,
                        public engine::IPointerDownHandler,
                        public engine::IPointerEnterHandler,
                        public engine::IPointerExitHandler,
                        public engine::IPointerUpHandler,
                        public engine::ISelectHandler,
                        public engine::IUpdateSelectedHandler,
                        public engine::IDeselectHandler,
                        public engine::IDropHandler,
                        public engine::IScrollHandler,
                        public engine::IMoveHandler {
  public:
    using VoidDelegate = std::function<void(engine::GameObject*)>;

    // The trigger of `go`, added first when it has none; null for none.
    static LuaEventTrigger* Get(engine::GameObject* go);

    VoidDelegate onClick;
    VoidDelegate onDown;
    VoidDelegate onEnter;
    VoidDelegate onExit;
    VoidDelegate onUp;
    VoidDelegate onSelect;
    VoidDelegate onUpdateSelect;
    VoidDelegate onDeSelect;
    VoidDelegate onDrop;
    VoidDelegate onScroll;
    VoidDelegate onMove;
    // Free for the owner; never read here.
    std::any parameter;

    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerEnter(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnSelect(engine::BaseEventData& eventData) override;
    void OnUpdateSelected(engine::BaseEventData& eventData) override;
    void OnDeselect(engine::BaseEventData& eventData) override;
    void OnDrop(engine::PointerEventData& eventData) override;
    void OnScroll(engine::PointerEventData& eventData) override;
    void OnMove(engine::AxisEventData& eventData) override;

  private:
    void Raise(const VoidDelegate& callback);
};

}  // namespace Tessel
