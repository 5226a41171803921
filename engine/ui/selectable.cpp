/*
 * Clicks and value changes for buttons and toggles. A click or either setter ends in Toggle::Set,
 * which asks the group, stores the value, has the group turn the others off and only then
 * notifies.
 */
#include "engine/ui/selectable.h"

#include "engine/ui/toggle_group.h"

namespace engine {

void Button::OnPointerClick(PointerEvent& event) {
    if (IsInteractable()) {
        event.MarkHandled();
        onClick.Invoke();
    }
}

void Toggle::SetIsOn(bool isOn) {
    Set(isOn, true);
}

void Toggle::SetIsOnWithoutNotify(bool isOn) {
    Set(isOn, false);
}

void Toggle::Set(bool isOn, bool notify) {
    if (m_isOn == isOn) {
        return;
    }
    ToggleGroup* group = m_group.Get();
    // A refusal leaves the value and the listeners untouched. While the group's m_clearing is set,
    // switching off goes through even where the group does not allow none.
    if (!isOn && group && !group->AllowSwitchOff() && !group->m_clearing) {
        return;
    }
    m_isOn = isOn;
    if (isOn && group) {
        group->TurnOthersOff(*this, notify);
    }
    if (notify) {
        onValueChanged.Invoke(isOn);
    }
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (m_group.Get() == group) {
        return;
    }
    if (ToggleGroup* old = m_group.Get()) {
        old->Leave(*this);
    }
    // Stored before Join and TurnOthersOff, so Group() already names the new group when their
    // listeners run.
    m_group = group;
    if (group) {
        group->Join(*this);
        if (m_isOn) {
            group->TurnOthersOff(*this, true);
        }
    }
}

void Toggle::OnPointerClick(PointerEvent& event) {
    if (IsInteractable()) {
        event.MarkHandled();
        SetIsOn(!m_isOn);
    }
}

void Toggle::OnDestroy() {
    if (ToggleGroup* group = m_group.Get()) {
        group->Leave(*this);
    }
}

}  // namespace engine
