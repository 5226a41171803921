#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

class Toggle;

// Keeps at most one of its toggles on (toggles join through Toggle::SetGroup).
class ToggleGroup : public Behaviour {
  public:
    // Whether the toggle that is on may be switched off, leaving none on. Off by default.
    bool AllowSwitchOff() const { return m_allowSwitchOff; }
    void SetAllowSwitchOff(bool allow) { m_allowSwitchOff = allow; }

    // The live toggles that joined, in the order they joined.
    std::vector<Toggle*> Toggles() const;
    // The toggle that is on, or null.
    Toggle* ActiveToggle() const;
    bool AnyTogglesOn() const { return ActiveToggle() != nullptr; }
    // Turns every toggle off (notifying), whatever AllowSwitchOff says.
    void SetAllTogglesOff();

  private:
    friend class Toggle;
    class Clearing;
    void Join(Toggle& toggle);
    void Leave(const Toggle& toggle);
    // Turns the others off: `notify` says whether they tell their listeners.
    void TurnOthersOff(const Toggle& on, bool notify);

    bool m_allowSwitchOff = false;
    bool m_clearing = false;
    std::vector<Ref<Toggle>> m_toggles;
};

}  // namespace engine
