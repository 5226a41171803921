#pragma once

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/ui/event_listeners.h"

namespace engine {

// A control the user can operate while it is interactable, active and enabled.
class Selectable : public Behaviour {
  public:
    bool Interactable() const { return m_interactable; }
    void SetInteractable(bool interactable) { m_interactable = interactable; }
    bool IsInteractable() const { return m_interactable && IsActiveAndEnabled(); }

  private:
    bool m_interactable = true;
};

class Button : public Selectable, public ClickListener {
  public:
    Event<> onClick;

    void OnPointerClick(PointerEvent& event) override;
};

class Toggle : public Selectable, public ClickListener {
  public:
    Event<bool> onValueChanged;

    bool IsOn() const { return m_isOn; }
    // Changing the value notifies the listeners with the new value.
    void SetIsOn(bool isOn);
    // Changes the value without notifying.
    void SetIsOnWithoutNotify(bool isOn) { m_isOn = isOn; }

    void OnPointerClick(PointerEvent& event) override;

  private:
    bool m_isOn = false;
};

}  // namespace engine
