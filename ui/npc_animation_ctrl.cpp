/*
 * Ties blinking to animation progress by polling: Start caches the components, and Update writes
 * one yes-or-no answer to both blink components each frame.
 */
#include "ui/npc_animation_ctrl.h"

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/model/eye_blink.h"
#include "engine/render/animator.h"

namespace Tessel {

void NPCAnimationCtrl::Start() {
    cbc = GetComponent<engine::EyeBlinkController>();
    caebi = GetComponent<engine::AutoEyeBlinkInput>();
    animator = GetComponent<engine::Animator>();
    if (!animator) {
        throw engine::MissingReferenceError("NPCAnimationCtrl on '" + Name() +
                                            "' needs an Animator on the same object");
    }
}

void NPCAnimationCtrl::Update() {
    engine::Animator* playing = animator.Get();
    if (!playing) {
        return;
    }
    // Normalized time counts passes: 0.4 lies in the first and gives false, 1.3 in the second and
    // gives true, and exactly 1 still gives false.
    const bool blink = playing->NormalizedTime() > 1;
    if (engine::EyeBlinkController* controller = cbc.Get()) {
        controller->SetEnabled(blink);
    }
    if (engine::AutoEyeBlinkInput* input = caebi.Get()) {
        input->SetEnabled(blink);
    }
}

}  // namespace Tessel
