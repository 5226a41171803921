/*
 * Forwards each engine input event to the matching callback member through one shared helper,
 * Raise. Callers obtain the component with Get, which reuses an existing one so that callbacks
 * assigned earlier are kept, and then set the members they need.
 */
#include "script/lua_event_trigger.h"

#include "engine/core/game_object.h"

namespace Tessel {

LuaEventTrigger* LuaEventTrigger::Get(engine::GameObject* go) {
    if (!go) {
        return nullptr;
    }
    if (auto* trigger = go->GetComponent<LuaEventTrigger>()) {
        return trigger;
    }
    return go->AddComponent<LuaEventTrigger>();
}

void LuaEventTrigger::Raise(const VoidDelegate& callback) {
    // Calling an empty std::function throws std::bad_function_call, so unset events stop here.
    if (callback) {
        // Copied: the callback may replace itself while it runs.
        VoidDelegate call = callback;
        // Calling the member directly would let a handler that reassigns it destroy the function
        // object it is running in.
        call(&GetGameObject());
    }
}

void LuaEventTrigger::OnPointerClick(engine::PointerEvent&) {
    Raise(onClick);
}
void LuaEventTrigger::OnPointerDown(engine::PointerEvent&) {
    Raise(onDown);
}
void LuaEventTrigger::OnPointerEnter(engine::PointerEvent&) {
    Raise(onEnter);
}
void LuaEventTrigger::OnPointerExit(engine::PointerEvent&) {
    Raise(onExit);
}
void LuaEventTrigger::OnPointerUp(engine::PointerEvent&) {
    Raise(onUp);
}
void LuaEventTrigger::OnSelect(engine::InputEvent&) {
    Raise(onSelect);
}
void LuaEventTrigger::OnUpdateSelected(engine::InputEvent&) {
    Raise(onUpdateSelect);
}
void LuaEventTrigger::OnDeselect(engine::InputEvent&) {
    Raise(onDeSelect);
}
void LuaEventTrigger::OnDrop(engine::PointerEvent&) {
    Raise(onDrop);
}
void LuaEventTrigger::OnScroll(engine::PointerEvent&) {
    Raise(onScroll);
}
void LuaEventTrigger::OnMove(engine::MoveEvent&) {
    Raise(onMove);
}

}  // namespace Tessel
