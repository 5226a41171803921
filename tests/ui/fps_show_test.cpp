#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "tests/support/engine_fixture.h"
#include "ui/fps_show.h"

namespace {

using Tessel::FPSShow;

class FrameRateCounter : public tessel_test::EngineTest {};

TEST_F(FrameRateCounter, TheFirstValueShowsAboutOneSecondAfterStarting) {
    engine::GameObject* object = engine::GameObject::Create("fps");
    object->AddComponent<engine::Canvas>();
    auto* text = object->AddComponent<engine::Text>();
    auto* fps = object->AddComponent<FPSShow>();
    // Frames of 1/32 s (exact in binary): the 32nd after the start frame reaches one second, and
    // 33 frames were counted, the start frame's included.
    Step(1.0 / 32);
    int frames = 0;
    while (text->GetText().empty() && frames < 100) {
        Step(1.0 / 32);
        ++frames;
    }
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(text->GetText(), "FPS: 33");
    EXPECT_NEAR(fps->m_FPS, 33, 1e-3);
    EXPECT_EQ(fps->m_FrameUpdate, 0);

    // Slower frames show a lower rate at the next second.
    for (int i = 0; i < 8; ++i) {
        Step(0.125);
    }
    EXPECT_EQ(text->GetText(), "FPS: 8");
}

}  // namespace
