/*
 * Checks a component that rolls an image's fill amount: it runs passes to a full bar while proNum
 * is above zero, then a last one to targePersent if the count ends at exactly zero. The settings
 * are written right after AddComponent because the roll begins in the first Step. StopAnim then
 * halts it where it is, and PlayAnim starts again from that fill.
 */
#include "ui/image_fill_rolling.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using Tessel::ImageFillRolling;

class ImageFillRollingTest : public tessel_test::EngineTest {
  protected:
    // m_image follows the bar made last, so a test that builds two reads the second one's fill.
    ImageFillRolling& Bar(float proNum, float target, float duration, float fill = 0) {
        GameObject* object = GameObject::Create("bar");
        m_image = object->AddComponent<engine::Image>();
        m_image->SetFillAmount(fill);
        auto* rolling = object->AddComponent<ImageFillRolling>();
        rolling->proNum = proNum;
        rolling->targePersent = target;
        rolling->duration = duration;
        return *rolling;
    }

    // Steps of 0.1 s for `seconds`; counts the frames that end with a full bar.
    int RunCountingFullFrames(float seconds) {
        int full = 0;
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5f); ++i) {
            Step(0.1);
            full += m_image->FillAmount() >= 1 ? 1 : 0;
        }
        return full;
    }

    engine::Image* m_image = nullptr;
};

TEST_F(ImageFillRollingTest, RunsTheFullBarsFirstThenTheFinalFill) {
    ImageFillRolling& rolling = Bar(2, 0.3f, 0.5f);
    // Each full bar shows for one frame before the next pass empties it.
    EXPECT_EQ(RunCountingFullFrames(5), 2);
    EXPECT_FLOAT_EQ(m_image->FillAmount(), 0.3f);
    EXPECT_EQ(rolling.proNum, 0);
    EXPECT_FALSE(rolling.tweener.IsRunning());
}

TEST_F(ImageFillRollingTest, AFractionOfABarFillsOnceAndStaysFull) {
    // 0.5 is above zero, so one full pass runs and leaves 0.5 - 1 = -0.5. That is not zero, so the
    // final fill to 0.3 does not follow. The pass takes about five of the 30 steps, which leaves
    // well over 20 full frames.
    ImageFillRolling& rolling = Bar(0.5f, 0.3f, 0.5f);
    const int full = RunCountingFullFrames(3);
    EXPECT_FLOAT_EQ(m_image->FillAmount(), 1);
    EXPECT_FLOAT_EQ(rolling.proNum, -0.5f);
    EXPECT_GT(full, 20);  // full from the end of the first pass on
}

TEST_F(ImageFillRollingTest, WithoutBarsItRunsFromTheCurrentFillToTheTarget) {
    ImageFillRolling& rolling = Bar(0, 0.6f, 1, 0.2f);
    // The first step only starts the roll; the two quarter seconds after it make half of the 1 s
    // duration.
    Step(0.1);
    Step(0.25);
    Step(0.25);
    // Three quarters of the way with the default easing: 0.2 + 0.4 * 0.75.
    EXPECT_NEAR(m_image->FillAmount(), 0.5f, 1e-5);
    Step(0.25);
    Step(0.25);
    EXPECT_FLOAT_EQ(m_image->FillAmount(), 0.6f);
    EXPECT_FALSE(rolling.tweener.IsRunning());
}

TEST_F(ImageFillRollingTest, StopLeavesTheFillWherePlayGoesOnFrom) {
    ImageFillRolling& rolling = Bar(0, 1, 1);
    Step(0.1);
    Step(0.25);
    Step(0.25);
    const float halfway = m_image->FillAmount();
    EXPECT_NEAR(halfway, 0.75f, 1e-5);
    rolling.StopAnim();
    EXPECT_FALSE(rolling.tweener.IsRunning());
    Step(0.5);
    Step(0.5);
    EXPECT_EQ(m_image->FillAmount(), halfway);
    rolling.StopAnim();  // nothing left to stop

    rolling.targePersent = 0.25f;
    // The component has already started, so the new roll begins here and needs no starting step.
    // Half its time covers three quarters of the way from 0.75 down to 0.25, which gives 0.75 -
    // 0.375 = 0.375.
    rolling.PlayAnim();
    Step(0.25);
    Step(0.25);
    EXPECT_NEAR(m_image->FillAmount(), 0.75f - 0.5f * 0.75f, 1e-5);
    Step(0.25);
    Step(0.25);
    EXPECT_FLOAT_EQ(m_image->FillAmount(), 0.25f);
}

TEST_F(ImageFillRollingTest, DoesNothingBeforeItStartsWithoutADurationOrAnImage) {
    ImageFillRolling& early = Bar(0, 0.5f, 1);
    early.PlayAnim();
    EXPECT_FALSE(early.Started());
    EXPECT_FALSE(early.tweener.IsRunning());

    ImageFillRolling& idle = Bar(0, 0.5f, 0, 0.1f);
    Step(0.1);
    idle.PlayAnim();
    Step(1);
    EXPECT_TRUE(idle.Started());
    EXPECT_FALSE(idle.tweener.IsRunning());
    EXPECT_FLOAT_EQ(m_image->FillAmount(), 0.1f);

    // The capture opens before the component exists, so an error from either step is caught.
    // proNum staying at 3 shows that no pass was counted off.
    engine::LogCapture log;
    auto* bare = GameObject::Create("bare")->AddComponent<ImageFillRolling>();
    bare->duration = 1;
    bare->proNum = 3;
    Step(0.1);
    Step(0.1);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "ImageFillRolling: 'bare' has no image"));
    EXPECT_EQ(bare->proNum, 3);
}

}  // namespace
