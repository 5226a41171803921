#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "tests/support/engine_fixture.h"
#include "ui/fps_show.h"

namespace {

using Tessel::FPSShow;

TEST(GeneralFloatFormat, ShowsUpToSevenSignificantDigitsInTheShorterNotation) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {30.0f, "30"},
        {59.94006f, "59.94006"},
        {1.0f / 3, "0.3333333"},
        {0.5f, "0.5"},
        {0.0f, "0"},
        {123456789.0f, "1.234568E+08"},
        {1e-5f, "1E-05"},
        {-2.25f, "-2.25"},
        {1234567.0f, "1234567"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tessel::FormatGeneralFloat(c.value), c.text) << c.value;
    }
}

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
