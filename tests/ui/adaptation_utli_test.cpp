/*
 * Checks that a panel takes its size from the object named "Canvas", with a separate height rule
 * for battle screens, and that an effect object is scaled along with the canvas. Each test adds
 * the component to a rectangle and then steps the engine, because the sizing runs at start and not
 * when the component is added. AutoSetSize runs the same sizing again on demand.
 */
#include "ui/adaptation_utli.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "tests/ui/adaptation_fixture.h"

namespace {

using engine::RectTransform;
using engine::Vector2;
using Tessel::AdaptationUtli;

using Adaptation = tessel_test::AdaptationTest;

struct SizeCase {
    int width;
    int height;
    bool fight;
    float expectedHeight;
};

TEST_F(Adaptation, PanelsTakeTheCanvasSizeAndBattleScreensThePortraitHeight) {
    // A battle screen up to 1.8 times as wide as high gets width / 1080 * 1920, so 1200 x 1920
    // gives 2133.3; at 3500 / 1920 = 1.82 it falls back to the canvas height.
    const SizeCase cases[] = {
        {1080, 1920, false, 1920},
        {1080, 1920, true, 1920},
        {1080, 2340, false, 2340},
        {1080, 2340, true, 1920},  // a tall phone: the portrait layout's height
        {1200, 1920, true, 1200.0f / 1080 * 1920},
        {3456, 1920, true, 3456.0f / 1080 * 1920},  // exactly 1.8 still counts
        {3500, 1920, true, 1920},                   // wider than 1.8: the canvas height
        {3500, 1920, false, 1920},
    };
    for (const SizeCase& c : cases) {
        std::string label =
            std::to_string(c.width) + "x" + std::to_string(c.height) + (c.fight ? " fight" : "");
        RectTransform& canvas = MakeCanvas(c.width, c.height);
        RectTransform& panel = MakeRect("Panel", canvas);
        RectTransform& effect = MakeRect("Effect", canvas);
        auto* adapt = panel.GetGameObject().AddComponent<AdaptationUtli>();
        EXPECT_FALSE(adapt->isFightUI) << "default";
        EXPECT_FALSE(adapt->adaptEffObject) << "default";
        // Both fields must be set before the step, since the sizing uses them at start.
        adapt->isFightUI = c.fight;
        adapt->adaptEffObject = &effect.GetGameObject();
        Step();
        EXPECT_EQ(panel.SizeDelta().x, static_cast<float>(c.width)) << label;
        EXPECT_NEAR(panel.SizeDelta().y, c.expectedHeight, 1e-2) << label;
        // The effect follows the canvas's own height, not the panel's.
        ExpectScale(effect, c.width / 1080.0f, c.height / 1920.0f, 1, label + " effect");
        // The canvas is found by name, so one left behind could be picked up by the next case.
        engine::Object::DestroyImmediate(&canvas.GetGameObject());
    }
}

TEST_F(Adaptation, OnlyAtStartUnlessAskedAgain) {
    RectTransform& canvas = MakeCanvas(1080, 2340);
    RectTransform& panel = MakeRect("Panel", canvas);
    auto* adapt = panel.GetGameObject().AddComponent<AdaptationUtli>();
    Step();
    EXPECT_TRUE(panel.SizeDelta().SameBits({1080, 2340}));
    // A new screen resizes the canvas, not the panel, until it is asked.
    engine::Screen::SetResolution(1080, 2400);
    // Matching the width keeps the scale at 1080 / 1080 = 1, so the canvas is exactly 2400 high.
    m_scaler->SetMatchWidthOrHeight(0);
    Step();
    EXPECT_TRUE(canvas.SizeDelta().SameBits({1080, 2400}));
    EXPECT_TRUE(panel.SizeDelta().SameBits({1080, 2340}));
    adapt->AutoSetSize();
    EXPECT_TRUE(panel.SizeDelta().SameBits({1080, 2400}));
}

TEST_F(Adaptation, ACanvasWithoutHeightIsNoBattleShape) {
    RectTransform& canvas = MakeCanvas(1080, 1920);
    RectTransform& panel = MakeRect("Panel", canvas);
    auto* adapt = panel.GetGameObject().AddComponent<AdaptationUtli>();
    adapt->isFightUI = true;
    // The scaler keeps the root canvas's size: a plain object named "Canvas" is found first
    // once the real one is renamed.
    canvas.GetGameObject().SetName("Root");
    RectTransform& flat = MakeRect("Canvas", canvas);
    flat.SetSizeDelta({1080, 0});
    Step();
    // The battle rule would give 1080 / 1080 * 1920 = 1920; with a height of 0 the panel takes the
    // canvas height instead.
    EXPECT_TRUE(panel.SizeDelta().SameBits({1080, 0}));
}

TEST_F(Adaptation, WithoutACanvasItIsAnError) {
    auto* panel = engine::GameObject::Create("Panel");
    auto& rect = *panel->AddComponent<RectTransform>();
    rect.SetSizeDelta({10, 20});
    auto* adapt = panel->AddComponent<AdaptationUtli>();
    engine::LogCapture log;
    Step();
    // Raised during a frame, the error is caught and logged; the direct call below throws it to
    // the caller.
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "no object 'Canvas'"));
    EXPECT_TRUE(rect.SizeDelta().SameBits({10, 20}));
    EXPECT_THROW(adapt->AutoSetSize(), engine::MissingReferenceError);
}

}  // namespace
