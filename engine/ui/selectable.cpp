#include "engine/ui/selectable.h"

namespace engine {

void Button::OnPointerClick(PointerEventData& eventData) {
    if (IsInteractable()) {
        eventData.Use();
        onClick.Invoke();
    }
}

void Toggle::SetIsOn(bool isOn) {
    if (m_isOn != isOn) {
        m_isOn = isOn;
        onValueChanged.Invoke(isOn);
    }
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (IsInteractable()) {
        eventData.Use();
        SetIsOn(!m_isOn);
    }
}

}  // namespace engine
