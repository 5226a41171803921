/*
 * Checks that a character's automatic blinking stays off while an animation state plays its first
 * pass and comes on afterwards. The fixture supplies a model with a blink input and a blink
 * controller but no animator, so each test decides whether there is one. Tests advance in
 * quarter-second frames and read the enabled flags of both blink components, and the first also
 * reads the model's `eye_open` value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/assets/animator_controller.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/model/eye_blink.h"
#include "engine/model/model_graphic.h"
#include "engine/render/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/rect_transform.h"
#include "tests/engine/model/model_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"
#include "ui/npc_animation_ctrl.h"

namespace {

using engine::GameObject;

class NpcBlinks : public tessel_test::EngineTest {
  protected:
    NpcBlinks() {
        engine::CanvasDrawing::Current().SetDrawsFrames(false);
        auto* canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        m_npc = &tessel_test::PlaceRect(canvas->GetTransform(), "Npc", {0, 0, 200, 200})
                     ->GetGameObject();
        m_graphic = m_npc->AddComponent<engine::ModelGraphic>();
        m_graphic->SetModel(m_packed.Model());
        m_input = m_npc->AddComponent<engine::AutoEyeBlinkInput>();
        // A short interval, so that a blink shows within the three frames in which the first test
        // expects blinking.
        m_input->SetInterval(0.1f);
        m_controller = m_npc->AddComponent<engine::EyeBlinkController>();
    }

    model_test::PackedModel m_packed;
    GameObject* m_npc = nullptr;
    engine::ModelGraphic* m_graphic = nullptr;
    engine::AutoEyeBlinkInput* m_input = nullptr;
    engine::EyeBlinkController* m_controller = nullptr;
};

TEST_F(NpcBlinks, BlinkingStartsOnlyAfterTheAnimationsFirstPass) {
    auto* animator = m_npc->AddComponent<engine::Animator>();
    // With a one-second state, each frame of 0.25 s moves the normalized time by 0.25, and eight
    // frames reach well past the first pass.
    animator->SetController(std::make_shared<engine::AnimatorController>(
        "npc", std::vector<engine::AnimatorState>{{"Wave", 1.0f, false}, {"Idle", 1.0f, true}}));
    auto* ctrl = m_npc->AddComponent<Tessel::NPCAnimationCtrl>();
    // Frames of a quarter second; each frame's check sees the time the animator reached by the
    // frame before, since animators advance after Update.
    std::vector<bool> blinking;
    bool eyesMoved = false;
    for (int frame = 0; frame < 8; ++frame) {
        Step(0.25);
        const bool on = m_controller->Enabled();
        // Input and controller have to switch together in every frame.
        EXPECT_EQ(m_input->Enabled(), on) << "frame " << frame;
        blinking.push_back(on);
        if (!on) {
            // Nothing moves the eyes while the first pass plays.
            EXPECT_EQ(m_graphic->Instance()->ParameterValue("eye_open"), 1.0f);
        } else {
            // A single frame may catch the eyes fully open, so one value below 1 in any blinking
            // frame is enough.
            eyesMoved = eyesMoved || m_graphic->Instance()->ParameterValue("eye_open") < 1;
        }
    }
    // Normalized time seen: 0, 0.25, 0.5, 0.75, 1 (the end of the pass, not past it), then 1.25.
    EXPECT_EQ(blinking, (std::vector<bool>{false, false, false, false, false, true, true, true}));
    EXPECT_TRUE(eyesMoved);
    // The test set none of these fields; the component found them on its own object.
    EXPECT_EQ(ctrl->animator.Get(), animator);
    EXPECT_EQ(ctrl->cbc.Get(), m_controller);
    EXPECT_EQ(ctrl->caebi.Get(), m_input);

    // A new state starts a new first pass: no blinking until it too has played through.
    animator->Play("Idle");
    Step(0.25);
    // Two frames take Idle to half its length at most, so its first pass is still going.
    Step(0.25);
    EXPECT_FALSE(m_controller->Enabled());
    EXPECT_FALSE(m_input->Enabled());
    // Blinking had moved this value earlier; once switched off, the eyes are back at fully open
    // and do not stay where a blink left them.
    EXPECT_EQ(m_graphic->Instance()->ParameterValue("eye_open"), 1.0f);
}

TEST_F(NpcBlinks, WithoutAnAnimatorTheStartFailsOnceAndNothingChanges) {
    engine::LogCapture log;
    m_npc->AddComponent<Tessel::NPCAnimationCtrl>();
    for (int frame = 0; frame < 5; ++frame) {
        Step(0.25);
    }
    // Five frames but one exception: the failed start is not tried again, and both blink
    // components keep the enabled state they had.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "needs an Animator"));
    EXPECT_TRUE(m_controller->Enabled());
    EXPECT_TRUE(m_input->Enabled());

    // Only the controller or only the input: the one present follows the animation.
    GameObject* other = GameObject::Create("Other");
    auto* input = other->AddComponent<engine::AutoEyeBlinkInput>();
    auto* animator = other->AddComponent<engine::Animator>();
    // At 0.5 s a pass lasts two frames. The controller sees 0, 0.5, 1 and 1.5 over the four frames
    // below, so the input is off after the first and on after the fourth.
    animator->SetController(std::make_shared<engine::AnimatorController>(
        "other", std::vector<engine::AnimatorState>{{"Idle", 0.5f, true}}));
    other->AddComponent<Tessel::NPCAnimationCtrl>();
    Step(0.25);
    EXPECT_FALSE(input->Enabled());
    for (int frame = 0; frame < 3; ++frame) {
        Step(0.25);
    }
    EXPECT_TRUE(input->Enabled());
    // Still the one exception from the object without an animator: a missing blink controller is
    // no error.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

}  // namespace
