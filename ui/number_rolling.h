#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"

namespace engine {
class Text;
}

namespace Tessel {

// Counts the number shown by the text of its object up (or down) to `targetValue` over
// `duration` seconds with the tweening library's default easing, showing `addStr` followed by
// the value floored to a whole number in the general format with 7 significant digits
// (GeneralNumberText). Runs once when it starts; scripts run it again with PlayAnim.
class NumberRolling : public engine::Behaviour {
  public:
    float targetValue = 0;
    float duration = 0;
    std::string addStr;
    engine::Ref<engine::Text> text;

    // Does nothing before the component has started or while `duration` ≤ 0. Otherwise the
    // current text is the start value; it must be a plain number (ParsePlainNumber), so a prefix
    // shown by an earlier run makes it fail. A text that is not one, or an object without a
    // text, is logged as an error and nothing changes. A run still going is stopped where it
    // is, so two runs never write the same text.
    void PlayAnim();

    bool Started() const { return bStart; }
    // The run going now, if any.
    const engine::Tween& Running() const { return m_tween; }

  protected:
    void Start() override;

  private:
    bool bStart = false;
    engine::Tween m_tween;
};

}  // namespace Tessel
