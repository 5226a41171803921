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
    if (callback) {
        // Copied: the callback may replace itself while it runs.
        VoidDelegate call = callback;
        call(&GetGameObject());
    }
}

void LuaEventTrigger::OnPointerClick(engine::PointerEventData&) {
    Raise(onClick);
}
void LuaEventTrigger::OnPointerDown(engine::PointerEventData&) {
    Raise(onDown);
}
void LuaEventTrigger::OnPointerEnter(engine::PointerEventData&) {
    Raise(onEnter);
}
void LuaEventTrigger::OnPointerExit(engine::PointerEventData&) {
    Raise(onExit);
}
void LuaEventTrigger::OnPointerUp(engine::PointerEventData&) {
    Raise(onUp);
}
void LuaEventTrigger::OnSelect(engine::BaseEventData&) {
    Raise(onSelect);
}
void LuaEventTrigger::OnUpdateSelected(engine::BaseEventData&) {
    Raise(onUpdateSelect);
}
void LuaEventTrigger::OnDeselect(engine::BaseEventData&) {
    Raise(onDeSelect);
}
void LuaEventTrigger::OnDrop(engine::PointerEventData&) {
    Raise(onDrop);
}
void LuaEventTrigger::OnScroll(engine::PointerEventData&) {
    Raise(onScroll);
}
void LuaEventTrigger::OnMove(engine::AxisEventData&) {
    Raise(onMove);
}

}  // namespace Tessel
