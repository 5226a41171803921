#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "frame/base.h"
#include "lua/function.h"
#include "script/timer_info.h"

namespace engine {
class GameObject;
}

namespace Tessel {

// The component a script attaches to a panel's root object: binds script functions to the
// panel's controls, forwards events to the script table named after the object and releases the
// panel's asset bundles when the object is destroyed.
class LuaBehaviour : public View, public ITimerBehaviour {
  public:
    // A function bound to a scene object.
    struct Binding {
        engine::Ref<engine::GameObject> go;
        lua::Function func;
    };
    // Keyed by the object's instance id, which is never reused.
    using Bindings = std::map<int, Binding>;

    // Registers a bundle to release on destruction; a name added twice is released twice.
    void AddAsset(std::string assetbundleName);

    // <name>.OnClick(), <name>.OnClick(go) and <name>.TimerUpdate(), <name> being the object's.
    void OnClick();
    void OnClickEvent(engine::GameObject* go);
    void TimerUpdate() override;

    // Calls `luafunc(go)` on every click of go's button; each call adds one more listener and
    // the map keeps the last function. Null arguments do nothing.
    void AddClick(engine::GameObject* go, lua::Function luafunc);
    // Releases the bound function and removes every click listener of go's button; nothing for a
    // button that was never bound.
    void RemoveClick(engine::GameObject* go);
    // Calls `luafunc(go, isOn)` on every change of go's toggle. A second binding for the same
    // object throws engine::ArgumentError and keeps the first.
    void AddToggleValueChange(engine::GameObject* go, lua::Function luafunc);
    void RemoveToggleValueChange(engine::GameObject* go);
    // Presses and releases through go's LuaEventTrigger (added when missing); a later binding
    // replaces the earlier one. Removing does not release the function.
    void AddPointDown(engine::GameObject* go, lua::Function luafunc);
    void RemovePointDown(engine::GameObject* go);
    void AddPointUp(engine::GameObject* go, lua::Function luafunc);
    void RemovePointUp(engine::GameObject* go);
    // Release every bound function; the controls' listeners stay.
    void ClearClick();
    void ClearToggleEvent();

    const std::vector<std::string>& AssetBundleNames() const { return m_assetbundleName; }
    const Bindings& Buttons() const { return buttons; }
    const Bindings& Toggles() const { return toggles; }

  protected:
    void OnDestroy() override;

  private:
    static void ReleaseAll(Bindings& bindings);

    std::vector<std::string> m_assetbundleName;
    Bindings buttons;
    Bindings toggles;
};

}  // namespace Tessel
