#pragma once

#include <any>
#include <functional>

#include "engine/core/component.h"
#include "engine/ui/event_listeners.h"

namespace engine {
class GameObject;
}

namespace Tessel {

// Turns the input events of one scene object into callbacks that receive the object; the event
// data is not passed on. Unset callbacks are skipped.
class LuaEventTrigger : public engine::Behaviour,
                        public engine::ClickListener,
                        public engine::PressListener,
                        public engine::EnterListener,
                        public engine::ExitListener,
                        public engine::ReleaseListener,
                        public engine::SelectListener,
                        public engine::SelectedUpdateListener,
                        public engine::DeselectListener,
                        public engine::DropListener,
                        public engine::ScrollListener,
                        public engine::MoveListener {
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

    void OnPointerClick(engine::PointerEvent& event) override;
    void OnPointerDown(engine::PointerEvent& event) override;
    void OnPointerEnter(engine::PointerEvent& event) override;
    void OnPointerExit(engine::PointerEvent& event) override;
    void OnPointerUp(engine::PointerEvent& event) override;
    void OnSelect(engine::InputEvent& event) override;
    void OnUpdateSelected(engine::InputEvent& event) override;
    void OnDeselect(engine::InputEvent& event) override;
    void OnDrop(engine::PointerEvent& event) override;
    void OnScroll(engine::PointerEvent& event) override;
    void OnMove(engine::MoveEvent& event) override;

  private:
    void Raise(const VoidDelegate& callback);
};

}  // namespace Tessel
