/*
 * Lays out a design area with four hidden mask bars on canvases of various shapes and checks which
 * bars the fill component shows, how it hangs them on the area's edges and how far it scales them.
 * The work happens in the component's first frame, so a test prepares the canvas and bars first,
 * then adds the component and steps once. Further tests pin down what stays untouched: bars that
 * are not needed, and the bars when the setup is incomplete.
 */
#include "ui/ui_adaptive_fill.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/debug.h"
#include "tests/ui/adaptation_fixture.h"

namespace {

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using Tessel::UIAdaptiveFill;

class AdaptiveFill : public tessel_test::AdaptationTest {
  protected:
    // The design area under the canvas with its four bars, all hidden, as a layout has them.
    void Lay(RectTransform& canvas) {
        // Must be assigned before the bars are made, since Bar() parents them to it.
        m_area = &MakeRect("DesignArea", canvas);
        m_area->SetSizeDelta({kRefW, kRefH});
        // The side bars are 180 thick and the end bars 140; these are the margins up to which no
        // scaling is needed.
        m_left = &Bar("imgMaskLeft", {180, kRefH});
        m_right = &Bar("imgMaskRight", {180, kRefH});
        m_up = &Bar("imgMaskUp", {kRefW, 140});
        m_down = &Bar("imgMaskDown", {kRefW, 140});
    }
    // The name matters: the component is given no references and has to find its bars itself. Each
    // bar starts inactive, so one that is shown later was shown by the component.
    RectTransform& Bar(const std::string& name, Vector2 size) {
        RectTransform& bar = MakeRect(name, *m_area);
        bar.SetSizeDelta(size);
        bar.GetGameObject().SetActive(false);
        return bar;
    }
    // Anything the component should find or leave alone has to be set up before this call, because
    // the step runs its start.
    UIAdaptiveFill& StartFill() {
        auto* fill = m_area->GetGameObject().AddComponent<UIAdaptiveFill>();
        Step();
        return *fill;
    }
    static bool Shown(const RectTransform& bar) { return bar.GetGameObject().ActiveSelf(); }
    // With both anchors on one point, the pivot is what sits on that point. A left bar with pivot
    // x 1 on anchor x 0 touches the area's left edge with its own right edge, so scaling makes it
    // grow outward only.
    static void ExpectHung(const RectTransform& bar, Vector2 pivot, Vector2 anchor,
                           const std::string& label) {
        EXPECT_TRUE(bar.Pivot().SameBits(pivot)) << label;
        EXPECT_TRUE(bar.AnchorMin().SameBits(anchor)) << label;
        EXPECT_TRUE(bar.AnchorMax().SameBits(anchor)) << label;
    }

    RectTransform* m_area = nullptr;
    RectTransform* m_left = nullptr;
    RectTransform* m_right = nullptr;
    RectTransform* m_up = nullptr;
    RectTransform* m_down = nullptr;
};

// A margin is half of what the canvas has beyond the reference in that direction. Bars are shown
// when it is above zero, and their scale is the margin divided by the bar's thickness, but not
// below 1. Width 1680 leaves (1680 - 1080) / 2 = 300, so the sides scale by 300 / 180; height 2340
// leaves 210, so the ends scale by 210 / 140 = 1.5.
struct FillCase {
    int width;
    int height;
    bool constantPixels;  // the canvas is the screen, so both sides can exceed the reference
    bool sides;
    float sideScale;
    bool ends;
    float endScale;
};

TEST_F(AdaptiveFill, BarsOnWideTallAndReferenceShapedCanvases) {
    const FillCase cases[] = {
        {1080, 1920, false, false, 1, false, 1},  // the reference itself
        {900, 1920, false, false, 1, false, 1},   // narrower: nothing to cover
        {1440, 1920, false, true, 1, false, 1},   // margins of exactly 180
        {1680, 1920, false, true, 300.0f / 180, false, 1},
        {1082, 1920, false, true, 1, false, 1},  // a one-unit margin still shows the bars
        {1080, 2200, false, false, 1, true, 1},  // margins of exactly 140
        {1080, 2340, false, false, 1, true, 210.0f / 140},
        {1800, 2400, true, true, 2, true, 240.0f / 140},
    };
    for (const FillCase& c : cases) {
        std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
        RectTransform& canvas = MakeCanvas(c.width, c.height);
        if (c.constantPixels) {
            m_scaler->SetScaleMode(engine::CanvasScaleMode::ConstantPixelSize);
        }
        // The margins in the table hold only if the canvas has exactly this size, so the test
        // stops here otherwise.
        ASSERT_TRUE(canvas.Size().SameBits(
            Vector2(static_cast<float>(c.width), static_cast<float>(c.height))))
            << label;
        Lay(canvas);
        UIAdaptiveFill& fill = StartFill();
        // The component filled in these references itself during its start.
        EXPECT_EQ(fill.canvasTransform.Get(), &canvas) << label;
        EXPECT_EQ(fill.imgMaskLeft.Get(), m_left) << label;
        EXPECT_EQ(fill.imgMaskDown.Get(), m_down) << label;

        EXPECT_EQ(Shown(*m_left), c.sides) << label;
        EXPECT_EQ(Shown(*m_right), c.sides) << label;
        EXPECT_EQ(Shown(*m_up), c.ends) << label;
        EXPECT_EQ(Shown(*m_down), c.ends) << label;
        ExpectScale(*m_left, c.sideScale, c.sideScale, 1, label + " left");
        ExpectScale(*m_right, c.sideScale, c.sideScale, 1, label + " right");
        ExpectScale(*m_up, c.endScale, c.endScale, 1, label + " up");
        ExpectScale(*m_down, c.endScale, c.endScale, 1, label + " down");
        if (c.sides) {
            ExpectHung(*m_left, {1, 0.5f}, {0, 0.5f}, label + " left");
            ExpectHung(*m_right, {0, 0.5f}, {1, 0.5f}, label + " right");
        } else {
            // Bars that are not needed keep the centred pivot and anchors they were made with.
            ExpectHung(*m_left, {0.5f, 0.5f}, {0.5f, 0.5f}, label + " left untouched");
        }
        if (c.ends) {
            ExpectHung(*m_up, {0.5f, 0}, {0.5f, 1}, label + " up");
            ExpectHung(*m_down, {0.5f, 1}, {0.5f, 0}, label + " down");
        } else {
            ExpectHung(*m_up, {0.5f, 0.5f}, {0.5f, 0.5f}, label + " up untouched");
        }
        // Removed at once, so the next case does not share the scene with this canvas.
        engine::Object::DestroyImmediate(&canvas.GetGameObject());
    }
}

TEST_F(AdaptiveFill, ScaledBarsCoverTheMarginsExactly) {
    // 1680 wide: the design area spans 300..1380 on screen, each bar covers its 300 units.
    RectTransform& canvas = MakeCanvas(1680, 1920);
    Lay(canvas);
    StartFill();
    // Corner 0 is the lower left and corner 2 the upper right.
    auto left = m_left->WorldCorners();
    auto right = m_right->WorldCorners();
    EXPECT_NEAR(left[0].x, 0, 1e-3);
    EXPECT_NEAR(left[2].x, 300, 1e-3);
    EXPECT_NEAR(right[0].x, 1380, 1e-3);
    EXPECT_NEAR(right[2].x, 1680, 1e-3);
    // Scaled in both directions: the bars grow past the top and bottom, centred.
    EXPECT_NEAR(left[0].y + left[2].y, 1920, 1e-2);
    // The height becomes 3200, from -640 to 2560, which is why the two y values add up to 1920.
    EXPECT_NEAR(left[2].y - left[0].y, 1920 * 300.0f / 180, 1e-2);

    // 1080 x 2340: the ends sit above and below the area, 210 high each.
    RectTransform& tall = MakeCanvas(1080, 2340);
    // Points m_area and the bars at the new canvas; the corners read above are copies of the
    // earlier layout.
    Lay(tall);
    StartFill();
    auto up = m_up->WorldCorners();
    auto down = m_down->WorldCorners();
    // The area is centred and spans 210 to 2130, which leaves 210 at each end.
    EXPECT_NEAR(up[0].y, 2130, 1e-2);
    EXPECT_NEAR(up[2].y, 2340, 1e-2);
    EXPECT_NEAR(down[0].y, 0, 1e-2);
    EXPECT_NEAR(down[2].y, 210, 1e-2);
}

TEST_F(AdaptiveFill, BarsNotNeededKeepTheirState) {
    RectTransform& canvas = MakeCanvas(1440, 1920);
    Lay(canvas);
    // The canvas is as high as the reference, so the end bars are not needed. Unusual values are
    // set beforehand so that any write to this bar would show.
    m_up->GetGameObject().SetActive(true);
    m_up->SetLocalScale({2, 3, 1});
    m_up->SetPivot({0.25f, 0.75f});
    m_left->SetLocalScale({4, 4, 1});
    StartFill();
    EXPECT_TRUE(Shown(*m_up));
    ExpectScale(*m_up, 2, 3, 1, "up");
    EXPECT_TRUE(m_up->Pivot().SameBits({0.25f, 0.75f}));
    EXPECT_FALSE(Shown(*m_down));
    // A margin of exactly 180 is not scaled, so an earlier scale stays.
    EXPECT_TRUE(Shown(*m_left));
    ExpectScale(*m_left, 4, 4, 1, "left");
}

TEST_F(AdaptiveFill, AMissingBarIsAnErrorAndNothingChanges) {
    RectTransform& canvas = MakeCanvas(1680, 1920);
    Lay(canvas);
    // On this canvas only the side bars would be needed, yet a missing end bar still stops the
    // whole start. The side bars stay hidden and unscaled, so nothing may be changed before all
    // four are found.
    engine::Object::DestroyImmediate(&m_down->GetGameObject());
    engine::LogCapture log;
    UIAdaptiveFill& fill = StartFill();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "imgMaskDown")) << "logged";
    EXPECT_FALSE(Shown(*m_left));
    EXPECT_FALSE(Shown(*m_right));
    ExpectScale(*m_left, 1, 1, 1, "left");
    EXPECT_FALSE(fill.canvasTransform);
    // The component lives on; later frames run as usual.
    Step();
    EXPECT_FALSE(fill.IsDestroyed());
}

TEST_F(AdaptiveFill, ACanvasWithoutScalerOrParentIsAnError) {
    RectTransform& canvas = MakeCanvas(1680, 1920);
    Lay(canvas);
    // Removes only the scaler component; the canvas object stays above the area.
    engine::Object::DestroyImmediate(m_scaler);
    {
        engine::LogCapture log;
        StartFill();
        EXPECT_TRUE(log.Contains(engine::LogType::Exception, "no canvas scaler"));
        EXPECT_FALSE(Shown(*m_left));
    }
    // The design area at the top of the scene has no canvas at all.
    m_area->SetParent(nullptr);
    // A new capture, so the message must come from the second component and not from the start
    // that failed before.
    engine::LogCapture log;
    StartFill();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "no canvas above it"));
}

}  // namespace
