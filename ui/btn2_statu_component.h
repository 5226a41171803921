#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "lua/function.h"

namespace engine {
class Button;
}

namespace Tessel {

// A two-state button: each click flips `isSelect`, shows the `SelectName` child while selected
// and the `NormalName` child while not, then calls the script function with the new state.
class Btn2StatuComponent : public engine::Behaviour {
  public:
    std::string SelectName = "select";
    std::string NormalName = "normal";
    bool IsInitWhenAwake = true;
    bool isSelect = false;

    // Takes the button of the object and has its clicks call OnClick; without a button it does
    // nothing. A button is wired once, however often this is called.
    void InitChild();
    // The function called with the new state after each click; nil clears it.
    void AddClick(lua::Function luafunc);
    void OnClick();
    // Throws engine::MissingReferenceError, changing nothing, when either child is missing.
    void SetSelect(bool s);

    engine::Button* GetButton() const { return m_btn.Get(); }

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    engine::Ref<engine::Button> m_btn;
    engine::Ref<engine::Button> m_wired;
    lua::Function m_luafunc;
};

}  // namespace Tessel
