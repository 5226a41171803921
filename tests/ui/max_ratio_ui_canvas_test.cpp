#include "ui/max_ratio_ui_canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "engine/core/debug.h"
#include "tests/ui/adaptation_fixture.h"
#include "ui/adaptation_utli.h"

namespace {

using engine::RectTransform;
using engine::Vector2;
using Tessel::AdaptationUtli;
using Tessel::MaxAspectUICanvas;

// Runs an action in its first LateUpdate, between the frame's routines and its canvas rebuild.
class LateProbe : public engine::Behaviour {
  public:
    std::function<void()> action;

  protected:
    void LateUpdate() override {
        if (action) {
            std::exchange(action, nullptr)();
        }
    }
};

// A canvas matched by width (0) with a panel and a hidden panel below it, both sized by
// AdaptationUtli; the panels are set up before the canvas component so they start first.
class MaxAspect : public tessel_test::AdaptationTest {
  protected:
    void Lay(int screenWidth, int screenHeight, bool withScaler = true) {
        RectTransform& canvas = MakeCanvas(1080, 1920);
        m_canvasRect = &canvas;
        m_scaler->SetMatchWidthOrHeight(0);
        if (!withScaler) {
            engine::Object::DestroyImmediate(m_scaler);
            m_scaler = nullptr;
        }
        engine::Screen::SetResolution(screenWidth, screenHeight);
        m_panel = &MakeRect("Panel", canvas);
        m_panel->GetGameObject().AddComponent<AdaptationUtli>();
        RectTransform& holder = MakeRect("Holder", canvas);
        m_hidden = &MakeRect("Hidden", holder);
        m_hidden->SetSizeDelta({1, 1});
        m_hidden->GetGameObject().AddComponent<AdaptationUtli>();
        holder.GetGameObject().SetActive(false);
        m_component = canvas.GetGameObject().AddComponent<MaxAspectUICanvas>();
    }

    RectTransform* m_canvasRect = nullptr;
    RectTransform* m_panel = nullptr;
    RectTransform* m_hidden = nullptr;
    MaxAspectUICanvas* m_component = nullptr;
};

TEST_F(MaxAspect, ATabletSwitchesToHeightAndResizesThePanelsAtTheEndOfTheFrame) {
    // 1536 x 2048 (0.75): by width the canvas is 1080 x 1440; by height 1440 x 1920.
    Lay(1536, 2048);
    Step();
    EXPECT_EQ(m_scaler->MatchWidthOrHeight(), 1.0f);
    EXPECT_NEAR(m_canvasRect->SizeDelta().x, 1440, 1e-2);
    EXPECT_NEAR(m_canvasRect->SizeDelta().y, 1920, 1e-2);
    // The panel started first, on the width-matched canvas, and was resized at the end of the
    // frame; the hidden one was resized too, though it never started.
    EXPECT_NEAR(m_panel->SizeDelta().x, 1440, 1e-2);
    EXPECT_NEAR(m_panel->SizeDelta().y, 1920, 1e-2);
    EXPECT_NEAR(m_hidden->SizeDelta().x, 1440, 1e-2);
    EXPECT_NEAR(m_hidden->SizeDelta().y, 1920, 1e-2);
}

TEST_F(MaxAspect, ThePanelsSeeTheCanvasAsThisFramesRebuildLeftIt) {
    Lay(1536, 2048);
    // A new screen shape after the routines of the first frame: the canvas takes it in the
    // canvas rebuild, before the end-of-frame resize.
    auto* probe = m_canvasRect->GetGameObject().AddComponent<LateProbe>();
    probe->action = [] { engine::Screen::SetResolution(1800, 2000); };
    Step();
    EXPECT_NEAR(m_canvasRect->SizeDelta().x, 1728, 1e-2);
    EXPECT_NEAR(m_panel->SizeDelta().x, 1728, 1e-2);
    EXPECT_NEAR(m_panel->SizeDelta().y, 1920, 1e-2);
    EXPECT_NEAR(m_hidden->SizeDelta().x, 1728, 1e-2);
    // Once: a later shape leaves the panels alone.
    engine::Screen::SetResolution(2000, 2000);
    Step();
    Step();
    EXPECT_NEAR(m_canvasRect->SizeDelta().x, 1920, 1e-2);
    EXPECT_NEAR(m_panel->SizeDelta().x, 1728, 1e-2);
}

struct ShapeCase {
    int width;
    int height;
    bool switches;
};

TEST_F(MaxAspect, OnlyShapesAtLeastSixTenthsWideSwitch) {
    const ShapeCase cases[] = {
        {1080, 1920, false},                      // 0.5625
        {1199, 2000, false},                      // just under 0.6
        {1200, 2000, true},                       // exactly 0.6
        {1536, 2048, true},  {2048, 1536, true},  // landscape
    };
    for (const ShapeCase& c : cases) {
        std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
        Lay(c.width, c.height);
        Step();
        EXPECT_EQ(m_scaler->MatchWidthOrHeight(), c.switches ? 1.0f : 0.0f) << label;
        // The hidden panel never starts: only the end-of-frame resize touches it.
        if (c.switches) {
            EXPECT_FALSE(m_hidden->SizeDelta().SameBits({1, 1})) << label;
        } else {
            EXPECT_TRUE(m_hidden->SizeDelta().SameBits({1, 1})) << label;
        }
        engine::Object::DestroyImmediate(&m_canvasRect->GetGameObject());
    }
}

TEST_F(MaxAspect, AScreenWithoutHeightChangesNothing) {
    Lay(1536, 0);
    Step();
    EXPECT_EQ(m_scaler->MatchWidthOrHeight(), 0.0f);
    EXPECT_TRUE(m_hidden->SizeDelta().SameBits({1, 1}));
}

TEST_F(MaxAspect, WithoutAScalerAWideScreenIsAnError) {
    Lay(1536, 2048, false);
    engine::LogCapture log;
    Step();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "has no canvas scaler"));
    EXPECT_TRUE(m_hidden->SizeDelta().SameBits({1, 1}));
    Step();
    EXPECT_FALSE(m_component->IsDestroyed());
}

}  // namespace
