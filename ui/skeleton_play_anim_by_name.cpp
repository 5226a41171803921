/*
 * Looks up the skeleton graphic once at start, keeps its state and skeleton for the accessors, and
 * starts the named loop if it is new.
 */
#include "ui/skeleton_play_anim_by_name.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/skeleton/skeleton_figure.h"

namespace Tessel {

void SkeletonPlayAnimByName::Start() {
    auto* graphic = GetGameObject().GetComponent<engine::SkeletonFigure>();
    if (!graphic || !graphic->IsValid()) {
        engine::Debug::LogWarning("SkeletonPlayAnimByName on '" + Name() +
                                  "': no initialised SkeletonFigure beside it");
        return;
    }
    // Borrowed from the graphic, and set even when there is no animation name to play.
    state = graphic->GetAnimationState();
    skeleton = graphic->GetSkeleton();
    // An empty name has nothing to play, even the first time.
    if (playAnimationName.empty()) {
        return;
    }
    if (!curAnimatioName || *curAnimatioName != playAnimationName) {
        state->SetAnimation(0, playAnimationName, true);
        // Recorded after the call, so a name that fails to start is not remembered as playing.
        curAnimatioName = playAnimationName;
    }
}

}  // namespace Tessel
