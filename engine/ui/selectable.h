#pragma once

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/ui/event_listeners.h"

namespace engine {

class ToggleGroup;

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

// A switch. In a group, at most one toggle of the group is on: turning one on turns the others
// off, and the one that is on cannot be turned off unless the group allows none.
class Toggle : public Selectable, public ClickListener {
  public:
    Event<bool> onValueChanged;

    bool IsOn() const { return m_isOn; }
    // Changing the value notifies the listeners with the new value; the group may refuse
    // switching off.
    void SetIsOn(bool isOn);
    // Changes the value without notifying; the group's rules still hold (the others are turned
    // off without notice).
    void SetIsOnWithoutNotify(bool isOn);

    ToggleGroup* Group() const { return m_group.Get(); }
    // Leaves the old group and joins the new one (null: none). A toggle that is on turns the
    // others of its new group off.
    void SetGroup(ToggleGroup* group);

    void OnPointerClick(PointerEvent& event) override;

  protected:
    void OnDestroy() override;

  private:
    friend class ToggleGroup;
    void Set(bool isOn, bool notify);

    bool m_isOn = false;
    Ref<ToggleGroup> m_group;
};

}  // namespace engine
