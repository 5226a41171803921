/*
 * Binds script functions to a panel's buttons and toggles and passes component events on to a
 * script table by name. A click or toggle function is held twice, in a map keyed by instance id
 * and in the listener added to the control, so removal has to deal with both. Press and release
 * functions are kept in the object's LuaEventTrigger instead, outside the maps. OnDestroy empties
 * both maps before it unloads the bundles that AddAsset collected.
 */
#include "script/lua_behaviour.h"

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/selectable.h"
#include "resources/resource_manager.h"
#include "script/lua_event_trigger.h"
#include "util/log_tools.h"
#include "util/util.h"

namespace Tessel {

void LuaBehaviour::AddAsset(std::string assetbundleName) {
    m_assetbundleName.push_back(std::move(assetbundleName));
}

void LuaBehaviour::OnClick() {
    Util::CallMethod(GetGameObject().Name(), "OnClick", {});
}

void LuaBehaviour::OnClickEvent(engine::GameObject* go) {
    Util::CallMethod(GetGameObject().Name(), "OnClick", go);
}

void LuaBehaviour::TimerUpdate() {
    Util::CallMethod(GetGameObject().Name(), "TimerUpdate", {});
}

void LuaBehaviour::AddClick(engine::GameObject* go, lua::Function luafunc) {
    if (!go || !luafunc) {
        return;
    }
    buttons[go->InstanceId()] = {go, luafunc};
    auto* button = go->GetComponent<engine::Button>();
    if (!button) {
        LogTools::LogError("the object has no button component: " + go->Name(), true);
        return;
    }
    // The listener captures a Ref and asks it for the object at click time, so no raw pointer is
    // kept in the closure.
    engine::Ref<engine::GameObject> target(go);
    button->onClick.AddListener([target, luafunc] { luafunc.Call(target.Get()); });
}

void LuaBehaviour::RemoveClick(engine::GameObject* go) {
    if (!go) {
        return;
    }
    auto found = buttons.find(go->InstanceId());
    if (found == buttons.end()) {
        return;
    }
    // Release runs first because erase invalidates the iterator. RemoveAllListeners then also
    // drops listeners of earlier AddClick calls, whose functions the map no longer holds.
    found->second.func.Release();
    buttons.erase(found);
    if (auto* button = go->GetComponent<engine::Button>()) {
        button->onClick.RemoveAllListeners();
    }
}

void LuaBehaviour::AddToggleValueChange(engine::GameObject* go, lua::Function luafunc) {
    if (!go || !luafunc) {
        return;
    }
    // try_emplace leaves an existing entry alone and reports false, so a repeated call throws
    // before a second listener reaches the toggle. AddClick differs: its index assignment
    // overwrites.
    if (!toggles.try_emplace(go->InstanceId(), Binding{go, luafunc}).second) {
        throw engine::ArgumentError("AddToggleValueChange: a function is already bound to " +
                                    go->Name());
    }
    auto* toggle = go->GetComponent<engine::Toggle>();
    if (!toggle) {
        LogTools::LogError("the object has no toggle component: " + go->Name(), true);
        return;
    }
    engine::Ref<engine::GameObject> target(go);
    toggle->onValueChanged.AddListener(
        [target, luafunc](bool isOn) { luafunc.Call(target.Get(), isOn); });
}

void LuaBehaviour::RemoveToggleValueChange(engine::GameObject* go) {
    if (!go) {
        return;
    }
    auto found = toggles.find(go->InstanceId());
    if (found == toggles.end()) {
        return;
    }
    found->second.func.Release();
    toggles.erase(found);
    if (auto* toggle = go->GetComponent<engine::Toggle>()) {
        toggle->onValueChanged.RemoveAllListeners();
    }
}

void LuaBehaviour::AddPointDown(engine::GameObject* go, lua::Function luafunc) {
    if (!go || !luafunc) {
        return;
    }
    LuaEventTrigger::Get(go)->onDown = [luafunc](engine::GameObject* target) {
        luafunc.Call(target);
    };
}

void LuaBehaviour::RemovePointDown(engine::GameObject* go) {
    if (go) {
        LuaEventTrigger::Get(go)->onDown = nullptr;
    }
}

void LuaBehaviour::AddPointUp(engine::GameObject* go, lua::Function luafunc) {
    if (!go || !luafunc) {
        return;
    }
    LuaEventTrigger::Get(go)->onUp = [luafunc](engine::GameObject* target) {
        luafunc.Call(target);
    };
}

void LuaBehaviour::RemovePointUp(engine::GameObject* go) {
    if (go) {
        LuaEventTrigger::Get(go)->onUp = nullptr;
    }
}

void LuaBehaviour::ReleaseAll(Bindings& bindings) {
    for (auto& [id, binding] : bindings) {
        binding.func.Release();
    }
    // Cleared after the loop, since erasing entries inside it would invalidate the iteration.
    bindings.clear();
}

void LuaBehaviour::ClearClick() {
    ReleaseAll(buttons);
}

void LuaBehaviour::ClearToggleEvent() {
    ReleaseAll(toggles);
}

// Functions are released even if no bundle was registered, because the empty-list test comes after
// both clears. Without a resource manager the failure is logged and the names are dropped all the
// same.
void LuaBehaviour::OnDestroy() {
    ClearClick();
    ClearToggleEvent();
    if (m_assetbundleName.empty()) {
        LogTools::LogWarning("destory error ,AbName is null ..");
        return;
    }
    Tessel::ResourceManager* resources = ResManager();
    if (!resources) {
        engine::Debug::LogError("LuaBehaviour: no ResourceManager to release the bundles of " +
                                GetGameObject().Name());
    } else {
        for (const std::string& name : m_assetbundleName) {
            resources->UnloadAssetBundle(name, true);
        }
    }
    m_assetbundleName.clear();
}

}  // namespace Tessel
