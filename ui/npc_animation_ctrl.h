#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/model/eye_blink.h"
#include "engine/render/animator.h"

namespace Tessel {

// Lets a character blink only once its current animation has played through: every frame the
// eye-blink controller and the automatic eye-blink input on the object are enabled while the
// animator's current state is past its first pass (normalized time above 1), and disabled
// otherwise. The three are taken from the object when it first starts; without an animator
// that start fails with an error (logged once) and the frames change nothing.
class NPCAnimationCtrl : public engine::Behaviour {
  public:
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::EyeBlinkController> cbc;
    engine::Ref<engine::AutoEyeBlinkInput> caebi;

  protected:
    void Start() override;
    void Update() override;
};

}  // namespace Tessel
