/*
 * Switches between two child objects on each click and reports the new state to a script function.
 * InitChild connects the button to OnClick, which goes through SetSelect before calling the
 * script. Connecting does not touch the children: they stay as they are until the first SetSelect.
 */
#include "ui/btn2_statu_component.h"

#include <utility>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/selectable.h"

namespace Tessel {

void Btn2StatuComponent::Awake() {
    if (IsInitWhenAwake) {
        InitChild();
    }
}

void Btn2StatuComponent::InitChild() {
    auto* button = GetComponent<engine::Button>();
    m_btn = button;
    // A second listener on the same button would flip the state twice a click.
    if (!button || m_wired.Get() == button) {
        return;
    }
    m_wired = button;
    // The listener goes through a Ref, so a click does nothing once the component can no longer be
    // reached.
    engine::Ref<Btn2StatuComponent> self(this);
    button->onClick.AddListener([self] {
        if (Btn2StatuComponent* toggle = self.Get()) {
            toggle->OnClick();
        }
    });
}

void Btn2StatuComponent::AddClick(lua::Function luafunc) {
    m_luafunc = std::move(luafunc);
}

void Btn2StatuComponent::OnClick() {
    // Flipped first, so the script receives the new state; if this throws, the script is not
    // called.
    SetSelect(!isSelect);
    if (m_luafunc) {
        m_luafunc.Call(isSelect);
    }
}

void Btn2StatuComponent::SetSelect(bool s) {
    engine::Transform& own = GetTransform();
    engine::Transform* select = own.ChildNamed(SelectName);
    engine::Transform* normal = own.ChildNamed(NormalName);
    if (!select || !normal) {
        throw engine::MissingReferenceError("Btn2StatuComponent: '" + GetGameObject().Name() +
                                            "' has no child named '" +
                                            (select ? NormalName : SelectName) + "'");
    }
    isSelect = s;
    select->GetGameObject().SetActive(s);
    normal->GetGameObject().SetActive(!s);
}

void Btn2StatuComponent::OnDestroy() {
    m_luafunc.Release();
}

}  // namespace Tessel
