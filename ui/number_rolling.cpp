/*
 * Rolls a displayed number to a target with a tween. PlayAnim reads the start value from the text
 * itself, then replaces m_tween, whose setter keeps overwriting that text.
 */
#include "ui/number_rolling.h"

#include <cmath>
#include <optional>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "util/number_text.h"

namespace Tessel {

void NumberRolling::Start() {
    // Set before the call, because PlayAnim returns at once while the flag is false.
    bStart = true;
    PlayAnim();
}

void NumberRolling::PlayAnim() {
    // Also refuses NaN: a run that never ends has no meaning.
    if (!bStart || !(duration > 0)) {
        return;
    }
    text = GetComponent<engine::Text>();
    engine::Text* shown = text.Get();
    if (!shown) {
        engine::Debug::LogError("NumberRolling: '" + GetGameObject().Name() + "' has no text");
        return;
    }
    std::optional<float> start = ParsePlainNumber(shown->GetText());
    if (!start) {
        engine::Debug::LogError("NumberRolling: the text \"" + shown->GetText() + "\" of '" +
                                GetGameObject().Name() + "' is not a plain number");
        return;
    }
    // Stopping comes after the checks, so a call refused above leaves a running tween going.
    m_tween.Stop();
    m_tween = engine::Tweens::Float(
        [from = *start] { return from; },
        [this](float value) {
            if (engine::Text* target = text.Get()) {
                // Floor rounds downwards for negatives too: 12.9 shows 12 and -0.5 shows -1.
                target->SetText(addStr + GeneralNumberText(std::floor(value)));
            }
        },
        targetValue, duration, engine::Ref<engine::Object>(this));
}

}  // namespace Tessel
