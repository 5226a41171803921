/*
 * Counts down the life of a DestroyControl frame by frame and checks when its object is destroyed.
 * The tests watch the object through a Ref, which reads as null after destruction, where a plain
 * pointer would dangle.
 */
#include "ui/destroy_control.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::Ref;

using DestroyControlTest = tessel_test::EngineTest;

TEST_F(DestroyControlTest, DestroysItsObjectOnceLifeRunsDown) {
    // Life 0.25 leaves 0.15 and then 0.05, so the object lives two frames and goes in the third;
    // 0.95 likewise lasts nine.
    const struct {
        float life;
        int framesAlive;  // frames of 0.1 s it lives through
    } cases[] = {{0, 0}, {-1, 0}, {0.05f, 0}, {0.25f, 2}, {0.95f, 9}};
    for (const auto& c : cases) {
        GameObject* object = GameObject::Create("effect");
        auto* control = object->AddComponent<Tessel::DestroyControl>();
        control->Life = c.life;
        Ref<GameObject> ref(object);
        for (int i = 0; i < c.framesAlive; ++i) {
            Step(0.1);
            ASSERT_TRUE(ref.Get()) << "Life " << c.life << ", frame " << i;
        }
        Step(0.1);
        EXPECT_EQ(ref.Get(), nullptr) << "Life " << c.life;
    }
}

TEST_F(DestroyControlTest, RunsOnScaledTimeAndStopsAtZero) {
    GameObject* object = GameObject::Create("effect");
    auto* control = object->AddComponent<Tessel::DestroyControl>();
    control->Life = 0.3f;
    engine::Time::SetTimeScale(0);
    for (int i = 0; i < 10; ++i) {
        Step(0.1);
    }
    EXPECT_FLOAT_EQ(control->Life, 0.3f);
    // A 0.1 s frame now takes 0.2, leaving 0.1; the next would reach -0.1, yet 0 is expected.
    engine::Time::SetTimeScale(2);
    Step(0.1);
    EXPECT_NEAR(control->Life, 0.1f, 1e-5);
    // What is left when the object goes: read in the frame it runs down, before its end.
    float left = -1;
    Ref<Tessel::DestroyControl> watched(control);
    const auto hook = GetEngine().AddFrameHook(engine::FramePhase::Animation, [&] {
        if (auto* alive = watched.Get()) {
            left = alive->Life;
        }
    });
    Ref<GameObject> ref(object);
    Step(0.1);
    // The hook captures locals by reference, so it goes before they leave scope.
    GetEngine().RemoveFrameHook(hook);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(ref.Get(), nullptr);
}

}  // namespace
