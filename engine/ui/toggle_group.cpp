/*
 * Keeps the list of toggles that belong together and switches them off as a group. The list holds
 * references that can go empty, so readers skip dead entries, and Join and Leave remove them. Both
 * switching methods hold a Clearing for as long as they run.
 */
#include "engine/ui/toggle_group.h"

#include "engine/ui/selectable.h"

namespace engine {

// Lets the group's own switching turn toggles off, also when a listener throws.
class ToggleGroup::Clearing {
  public:
    // Remembers the earlier value, so a pass started by a listener inside another does not lower
    // the flag while the outer one still runs.
    explicit Clearing(ToggleGroup& group) : m_group(group), m_was(group.m_clearing) {
        group.m_clearing = true;
    }
    ~Clearing() { m_group.m_clearing = m_was; }
    Clearing(const Clearing&) = delete;
    Clearing& operator=(const Clearing&) = delete;

  private:
    ToggleGroup& m_group;
    bool m_was;
};

std::vector<Toggle*> ToggleGroup::Toggles() const {
    std::vector<Toggle*> live;
    for (const Ref<Toggle>& ref : m_toggles) {
        if (Toggle* toggle = ref.Get()) {
            live.push_back(toggle);
        }
    }
    return live;
}

Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* toggle : Toggles()) {
        if (toggle->IsOn()) {
            return toggle;
        }
    }
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff() {
    Clearing clearing(*this);
    // Walks a separate list of pointers, so a listener that makes a toggle join or leave does not
    // disturb the loop.
    for (Toggle* toggle : Toggles()) {
        toggle->SetIsOn(false);
    }
}

void ToggleGroup::Join(Toggle& toggle) {
    std::erase_if(m_toggles, [](const Ref<Toggle>& ref) { return !ref; });
    m_toggles.emplace_back(&toggle);
}

void ToggleGroup::Leave(const Toggle& toggle) {
    // Removes every entry for the toggle, so one that had joined twice is gone after one call.
    std::erase_if(m_toggles,
                  [&toggle](const Ref<Toggle>& ref) { return !ref || ref.Get() == &toggle; });
}

void ToggleGroup::TurnOthersOff(const Toggle& on, bool notify) {
    Clearing clearing(*this);
    for (Toggle* toggle : Toggles()) {
        if (toggle != &on) {
            toggle->Set(false, notify);
        }
    }
}

}  // namespace engine
