#include "engine/ui/selectable.h"

namespace engine {

void Button::OnPointerClick(PointerEvent& event) {
    if (IsInteractable()) {
        event.MarkHandled();
        onClick.Invoke();
    }
}

void Toggle::SetIsOn(bool isOn) {
    if (m_isOn != isOn) {
        m_isOn = isOn;
        onValueChanged.Invoke(isOn);
    }
}

void Toggle::OnPointerClick(PointerEvent& event) {
    if (IsInteractable()) {
        event.MarkHandled();
        SetIsOn(!m_isOn);
    }
}

}  // namespace engine
