/*
 * Checks a guide that covers the screen except for a round hole over a target, from the measured
 * radius down to the drawn pixels. SetTarget measures the target in canvas units, places the
 * button over it, writes _Center and _Slider to the image's material and hands the target to the
 * pass-through filter. The drawing pass reads those two material values, while the filter decides
 * from the target's rectangle whether the cover takes a pointer event. Later frames ease _Slider
 * toward the last measured radius. The pass is also tested alone, on spans of one pixel.
 */
#include "ui/circle_guidance_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/render/software/circle_hole_pass.h"
#include "engine/render/software/pixel.h"
#include "engine/ui/image.h"
#include "tests/ui/guidance_fixture.h"
#include "ui/guidance_event_penetrate.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using Tessel::CircleGuidanceController;
using Tessel::GuidanceEventPenetrate;

// Named through the pass's own constant, so that the material is drawn by the pass under test.
std::shared_ptr<engine::Material> HoleMaterial() {
    return std::make_shared<engine::Material>(
        "hole", std::make_shared<engine::Shader>(engine::CircleHolePass::kShaderName));
}

// Canvas / Guide (over the canvas) / Cover (the hole's image, the controller and the pass-through
// filter) and Guide / Button; the target is 200 x 100 at (-60, 80) from the canvas's centre, on
// screen x 40..240, y 230..330.
class CircleGuidance : public tessel_test::GuidanceTest {
  protected:
    CircleGuidance()
        : m_guide(MakeCover(*m_canvasRect, "Guide")),
          m_cover(MakeCover(m_guide, "Cover")),
          m_button(MakeRect(m_guide, "Button", {0, 0}, {10, 10})),
          m_target(MakeRect(*m_canvasRect, "Target", {-60, 80}, {200, 100})),
          m_material(HoleMaterial()) {
        GameObject& cover = m_cover.GetGameObject();
        m_image = cover.AddComponent<engine::Image>();
        m_image->SetMaterial(m_material);
        m_penetrate = cover.AddComponent<GuidanceEventPenetrate>();
        m_controller = cover.AddComponent<CircleGuidanceController>();
    }

    float Slider() const { return m_material->GetFloat("_Slider"); }

    // Members are initialised in the order declared here, so m_guide must stay ahead of m_cover
    // and m_button, which are created below it.
    RectTransform& m_guide;
    RectTransform& m_cover;
    RectTransform& m_button;
    RectTransform& m_target;
    // Shared with the image, so a test can go on reading it after destroying the image.
    std::shared_ptr<engine::Material> m_material;
    engine::Image* m_image = nullptr;
    GuidanceEventPenetrate* m_penetrate = nullptr;
    CircleGuidanceController* m_controller = nullptr;
};

TEST_F(CircleGuidance, SetTargetPlacesTheButtonAndTheHoleInCanvasUnits) {
    struct Case {
        float scaleFactor;
        Vector2 position, size;
        Vector2 button;
        float radius;
    };
    // The button is 100 units larger than the target in width and in height, as in 200 + 100 =
    // 300, and the radius is a third of the target's diagonal: sqrt(200 * 200 + 100 * 100) / 3 =
    // 74.54.
    const Case cases[] = {
        {1, {-60, 80}, {200, 100}, {300, 200}, std::sqrt(200.0f * 200 + 100 * 100) / 3},
        // Two pixels a unit: the same target measures half in canvas units.
        {2, {30, -20}, {100, 50}, {200, 150}, std::sqrt(100.0f * 100 + 50 * 50) / 3},
    };
    for (const Case& c : cases) {
        m_canvas->SetScaleFactor(c.scaleFactor);
        m_target.SetAnchoredPosition(c.position);
        m_target.SetSizeDelta(c.size);
        const float radius = m_controller->SetTarget(&m_target.GetGameObject());
        EXPECT_NEAR(radius, c.radius, 1e-3) << c.scaleFactor;
        EXPECT_EQ(m_controller->Target.Get(), &m_target.GetGameObject());
        EXPECT_EQ(m_button.SizeDelta(), c.button) << c.scaleFactor;
        EXPECT_LT((m_button.AnchoredPosition() - c.position).Magnitude(), 1e-3f) << c.scaleFactor;
        engine::Vector4 center = m_material->GetVector("_Center");
        EXPECT_NEAR(center.x, c.position.x, 1e-3) << c.scaleFactor;
        EXPECT_NEAR(center.y, c.position.y, 1e-3) << c.scaleFactor;
        EXPECT_EQ(center.z, 0);
        EXPECT_EQ(center.w, 0);
        EXPECT_NEAR(Slider(), c.radius, 1e-3) << c.scaleFactor;
        EXPECT_EQ(m_penetrate->_targetGo.Get(), &m_target.GetGameObject());
    }
    // The hole shows at its final radius at once and stays there.
    const float shown = Slider();
    for (int frame = 0; frame < 5; ++frame) {
        Step();
    }
    EXPECT_EQ(Slider(), shown);
}

TEST_F(CircleGuidance, SetTargetFailuresChangeNothing) {
    GameObject* plain = GameObject::Create("Plain", *m_canvasRect);
    struct Case {
        const char* name;
        GameObject* target;
        std::function<void()> spoil;
        bool argument;  // an ArgumentError; otherwise a MissingReferenceError
    };
    // A target that is null or has no rectangle is a bad argument; a button or canvas that cannot
    // be found by name is a missing reference.
    const std::vector<Case> cases{
        {"no target", nullptr, [] {}, true},
        {"a plain transform", plain, [] {}, true},
        {"no button", &m_target.GetGameObject(), [this] { m_button.GetGameObject().SetName("B"); },
         false},
        {"no canvas", &m_target.GetGameObject(),
         [this] { m_canvas->GetGameObject().SetName("Root"); }, false},
    };
    for (const Case& c : cases) {
        c.spoil();
        if (c.argument) {
            EXPECT_THROW(m_controller->SetTarget(c.target), engine::ArgumentError) << c.name;
        } else {
            EXPECT_THROW(m_controller->SetTarget(c.target), engine::MissingReferenceError)
                << c.name;
        }
        // These failures come before the first write, so the values set up by the constructor
        // still stand.
        EXPECT_EQ(m_controller->Target.Get(), nullptr) << c.name;
        EXPECT_EQ(m_penetrate->_targetGo.Get(), nullptr) << c.name;
        EXPECT_EQ(m_button.SizeDelta(), Vector2(10, 10)) << c.name;
        EXPECT_FALSE(m_material->HasVector("_Center")) << c.name;
        // Undo the renaming, or the next case would fail for the wrong reason.
        m_button.GetGameObject().SetName("Button");
        m_canvas->GetGameObject().SetName("Canvas");
    }
}

// The image is needed only after the target is stored and the button placed, so unlike the
// failures above this one leaves those changes behind.
TEST_F(CircleGuidance, WithoutAnImageTheButtonIsPlacedBeforeTheError) {
    engine::Object::DestroyImmediate(m_image);
    EXPECT_THROW(m_controller->SetTarget(&m_target.GetGameObject()), engine::MissingReferenceError);
    EXPECT_EQ(m_button.SizeDelta(), Vector2(300, 200));
    EXPECT_LT((m_button.AnchoredPosition() - Vector2(-60, 80)).Magnitude(), 1e-3f);
    EXPECT_EQ(m_controller->Target.Get(), &m_target.GetGameObject());
    EXPECT_FALSE(m_material->HasVector("_Center"));
}

// A target measured while the controller had no image moves the radius, which the controller
// then eases toward it on the old material, a little every frame.
TEST_F(CircleGuidance, TheRadiusEasesTowardANewTargetsWithHalfASecondSmoothing) {
    engine::CanvasDrawing::Current().SetDrawsFrames(false);  // only the material matters here
    const float first = m_controller->SetTarget(&m_target.GetGameObject());
    engine::Object::DestroyImmediate(m_image);
    RectTransform& small = MakeRect(*m_canvasRect, "Small", {0, 0}, {60, 30});
    EXPECT_THROW(m_controller->SetTarget(&small.GetGameObject()), engine::MissingReferenceError);
    // sqrt(3600 + 900) / 3 = 22.36, down from 74.54. The throw comes after the radius is measured
    // but before the material is written, so _Slider starts from the old value.
    const float second = std::sqrt(60.0f * 60 + 30 * 30) / 3;
    EXPECT_EQ(Slider(), first);

    // Critically damped: after t seconds (1 + 4t) e^(-4t) of the way is left.
    float previous = first;
    for (int frame = 1; frame <= 15; ++frame) {
        Step(1.0 / 30);
        EXPECT_LT(Slider(), previous) << frame;
        EXPECT_GT(Slider(), second) << frame;
        previous = Slider();
    }
    const float left = (Slider() - second) / (first - second);
    // Fifteen frames make t = 0.5, so 3 * e^(-2) = 0.406 of the way is left and _Slider stands
    // near 22.36 + 0.406 * 52.18 = 43.5.
    EXPECT_NEAR(left, 3 * std::exp(-2.0f), 0.03f);
    for (int frame = 0; frame < 60; ++frame) {
        Step(1.0 / 30);
    }
    // At 2.5 seconds, 11 * e^(-10) or 0.0005 of the way is left: about 0.03 units against a
    // tolerance of 0.075.
    EXPECT_NEAR(Slider(), second, 1e-3f * first);
    // Once the steps fall within float rounding, frames leave the material alone.
    for (int frame = 0; frame < 150; ++frame) {
        Step(1.0 / 30);
    }
    const float settled = Slider();
    Step(1.0 / 30);
    EXPECT_EQ(Slider(), settled);
}

TEST_F(CircleGuidance, EventsPassThroughOnlyOverTheTarget) {
    struct Case {
        Vector2 point;
        bool blocked;
    };
    // The rectangle includes its left and lower edges but not its right and upper ones: x = 40
    // passes and x = 240 is blocked.
    const Case cases[] = {{{140, 280}, false}, {{40, 230}, false}, {{239, 329}, false},
                          {{240, 280}, true},  {{140, 330}, true}, {{300, 100}, true}};
    for (const Case& c : cases) {
        // A valid location means the cover takes the event, so without a target it blocks at each
        // of these points.
        EXPECT_TRUE(m_penetrate->IsRaycastLocationValid(c.point, nullptr)) << "no target";
    }
    m_penetrate->SetTargetObject(&m_target.GetGameObject());
    for (const Case& c : cases) {
        EXPECT_EQ(m_penetrate->IsRaycastLocationValid(c.point, nullptr), c.blocked)
            << c.point.x << "," << c.point.y;
    }
    m_penetrate->SetTargetObject(GameObject::Create("Plain"));
    EXPECT_TRUE(m_penetrate->IsRaycastLocationValid({140, 280}, nullptr));
}

TEST_F(CircleGuidance, DrawnTheCircleShowsTheBackground) {
    auto* back = MakeCover(*m_canvasRect, "Back").GetGameObject().AddComponent<engine::Image>();
    back->SetColor({0, 0, 1, 1});
    // First among the siblings, so it is drawn below the guide and shows only through the hole.
    back->GetTransform().SetAsFirstSibling();
    m_image->SetColor({0.5f, 0, 0, 1});
    const float radius = m_controller->SetTarget(&m_target.GetGameObject());
    ASSERT_NEAR(radius, 74.536f, 1e-3f);
    Step();
    Keep(Frame(), "circle-hole");
    // The hole's centre is at (140, 280) on screen.
    const Color32 blue{0, 0, 255, 255};
    const Color32 cover{128, 0, 0, 255};
    // The radius is 74.5, so the probe at (-52, 51) from the centre, 72.8 away, is inside and the
    // one at (54, 54), 76.4 away, is outside.
    ExpectProbes(Frame(), {{140, 280, blue, "centre"},
                           {140 + 72, 280, blue, "inside, right"},
                           {140, 280 - 73, blue, "inside, below"},
                           {140 - 52, 280 + 51, blue, "inside, upper left"},
                           {140 + 76, 280, cover, "outside, right"},
                           {140, 280 + 76, cover, "outside, above"},
                           {140 + 54, 280 + 54, cover, "outside, upper right"},
                           {40, 230, cover, "the target's corner lies outside"},
                           {0, 0, cover, "corner"},
                           {399, 399, cover, "corner"}});
    // The edge fades over a pixel: the pixel whose centre is 74.5 from the centre is a blend.
    Color32 edge = Frame().GetPixel(140 + 74, 280);
    // About 0.46 of the cover is left there, so red is near 59 and blue near 137; the wide bounds
    // only rule out a hard edge.
    EXPECT_GT(edge.r, 10);
    EXPECT_LT(edge.r, 118);
    EXPECT_GT(edge.b, 10);
    EXPECT_LT(edge.b, 245);

    // A later target moves the hole in the next frame: the drawing follows the material.
    m_target.SetAnchoredPosition({60, -80});
    m_controller->SetTarget(&m_target.GetGameObject());
    Step();
    Keep(Frame(), "circle-hole-moved");
    ExpectProbes(Frame(), {{260, 120, blue, "the new centre"},
                           {140, 280, cover, "the old centre is covered again"}});
}

TEST(CircleHolePass, ClearsAlphaInsideTheCircleWithAOnePixelEdge) {
    struct Case {
        const char* name;
        bool material;
        float radius;
        float step;  // mesh units per pixel
        // Alpha at pixels whose centres lie 0, 9, 9.75, 10, 10.25, 11 and 20 pixels from the
        // centre.
        std::vector<int> alpha;
    };
    // Alpha is the distance past the radius in pixels plus a half, clamped to 0..1: at 9.75 it is
    // 0.25 * 255 = 64. In the second row a radius of 20 units at two units a pixel makes the same
    // 10 pixels.
    const std::vector<Case> cases{
        {"radius 10", true, 10, 1, {0, 0, 64, 128, 191, 255, 255}},
        {"two units a pixel", true, 20, 2, {0, 0, 64, 128, 191, 255, 255}},
        {"radius 0: no hole", true, 0, 1, {255, 255, 255, 255, 255, 255, 255}},
        {"no material: no hole", false, 10, 1, {255, 255, 255, 255, 255, 255, 255}},
    };
    const float distances[] = {0, 9, 9.75f, 10, 10.25f, 11, 20};
    for (const Case& c : cases) {
        engine::Material material("hole", std::make_shared<engine::Shader>("UI/CircleHole"));
        // Only x and y count; the 7s must not change the result.
        material.SetVector("_Center", {5, -3, 7, 7});
        material.SetFloat("_Slider", c.radius);
        engine::PassContext context;
        context.material = c.material ? &material : nullptr;
        const auto state = engine::CircleHolePass::Prepare(context);
        for (size_t i = 0; i < std::size(distances); ++i) {
            engine::SpanInputs span;
            span.count = 1;
            span.color = {1, 0.5f, 0, 1};
            span.flatColor = true;
            span.canvas = {5 + distances[i] * c.step, -3};
            span.canvasStep = {c.step, 0};
            std::uint32_t out = 0;
            engine::CircleHolePass::Shade(state, span, &out);
            EXPECT_NEAR(static_cast<int>(engine::pixel::Alpha(out)), c.alpha[i], 1)
                << c.name << " at " << distances[i];
            // Only the alpha changes; the colour is not multiplied by it, even where the hole is
            // fully clear.
            EXPECT_EQ(out & 0xFFFFFF, engine::pixel::Pack(255, 128, 0, 0)) << c.name;
        }
    }
    // The pass must be registered under the shader's name, or a material with that shader could
    // not be matched to it.
    EXPECT_NE(engine::ShaderPassRegistry::Global().Find("UI/CircleHole", 0), nullptr);
}

}  // namespace
