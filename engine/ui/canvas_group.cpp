/*
 * Works out the alpha and flags a UI object ends up with by walking from it to the root on every
 * call; nothing is cached, so a changed group counts from the next query.
 */
#include "engine/ui/canvas_group.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

void CanvasGroup::SetAlpha(float alpha) {
    m_alpha = std::clamp(alpha, 0.0f, 1.0f);
}

CanvasGroupState EffectiveCanvasGroupState(const GameObject& object) {
    CanvasGroupState state;
    for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) {
        bool stop = false;
        for (const CanvasGroup* group : t->GetGameObject().GetComponents<CanvasGroup>()) {
            if (!group->IsActiveAndEnabled()) {
                continue;
            }
            state.alpha *= group->Alpha();
            state.interactable = state.interactable && group->Interactable();
            state.blocksHitTests = state.blocksHitTests && group->BlocksHitTests();
            // Acted on only after the inner loop, so the object's other groups still count: two
            // alphas of 0.5 here under a parent's 0.5 give 0.25 with the flag set, 0.125 without.
            stop = stop || group->IgnoreParentGroups();
        }
        if (stop) {
            break;
        }
    }
    return state;
}

}  // namespace engine
