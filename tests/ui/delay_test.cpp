/*
 * Steps a Delay component through frames of 0.1 s, checking that its object is hidden in the first
 * frame and shown again once delayTime has passed. The delay is written before the first Step,
 * because that frame starts it.
 */
#include "ui/delay.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;

using DelayTest = tessel_test::EngineTest;

TEST_F(DelayTest, HidesTheObjectAndShowsItAgainAfterTheDelay) {
    GameObject* panel = GameObject::Create("panel");
    GameObject* content = GameObject::Create("content", panel->GetTransform());
    auto* delay = panel->AddComponent<Tessel::Delay>();
    delay->delayTime = 0.5f;
    Step(0.1);  // starts at 0.1: shown again at 0.6
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_FALSE(content->ActiveInHierarchy());
    // The frames at 0.2, 0.3, 0.4 and 0.5 fall short of 0.6, so the fifth Step after the start is
    // the one that shows it.
    for (int i = 0; i < 4; ++i) {
        Step(0.1);
        EXPECT_FALSE(panel->ActiveSelf()) << i;
    }
    Step(0.1);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_TRUE(content->ActiveInHierarchy());
    EXPECT_TRUE(delay->IsActiveAndEnabled());
    // It has started already: being shown again does not hide it a second time.
    for (int i = 0; i < 10; ++i) {
        Step(0.1);
    }
    EXPECT_TRUE(panel->ActiveSelf());
}

TEST_F(DelayTest, NoDelayShowsTheObjectInTheNextFrame) {
    GameObject* panel = GameObject::Create("panel");
    panel->AddComponent<Tessel::Delay>()->delayTime = 0;
    Step(0.1);
    EXPECT_FALSE(panel->ActiveSelf());
    Step(0.1);
    EXPECT_TRUE(panel->ActiveSelf());
}

}  // namespace
