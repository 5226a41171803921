/*
 * Sets the alpha threshold once, at the start, and leaves clicks without an effect of its own.
 */
#include "ui/irregular_button.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"

namespace Tessel {

void IrregularButton::Start() {
    auto* found = GetComponent<engine::Image>();
    image = found;
    if (!found) {
        engine::Debug::LogWarning("IrregularButton: '" + GetGameObject().Name() + "' has no image");
        return;
    }
    // A sprite assigned after the start does not bring the threshold with it.
    if (found->GetSprite()) {
        found->SetAlphaHitThreshold(m_EventAlphaThreshold);
    }
}

void IrregularButton::OnPointerClick(engine::PointerEvent&) {}

}  // namespace Tessel
