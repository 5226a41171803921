/*
 * Builds a user interface from a JSON template and checks that the settings reach the live
 * components, that the sizes derived from them come out right, and that a copy of the live tree
 * keeps them. The path under test runs from FromJson through Instantiate to the getters of the
 * canvas, scaler, camera, rectangles and group. The screen resolution has to be set before
 * Instantiate, because the expected canvas size depends on it. A second test feeds in one bad
 * setting at a time and expects the error when the template is instantiated.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

using UiTemplates = tessel_test::EngineTest;

// The canvas names its camera by the id "eye", which is declared further down in a child, so the
// reference has to resolve forward in the document. The reference pixels per unit stand here
// twice, 50 on the canvas and 64 on the scaler, so that the test can tell which one is in force.
constexpr const char* kLayout = R"({"root": {"name": "Canvas", "components": [
    {"type": "RectTransform"},
    {"type": "Canvas", "settings": {"renderMode": "screenCamera", "worldCamera": {"$ref": "eye"},
        "planeDistance": 20, "sortingOrder": 4, "sortingLayerName": "UI",
        "overrideSorting": true, "referencePixelsPerUnit": 50}},
    {"type": "CanvasScaler", "settings": {"scaleMode": "scaleWithScreenSize",
        "referenceResolution": [1080, 1920], "screenMatchMode": "matchWidthOrHeight",
        "matchWidthOrHeight": 1, "referencePixelsPerUnit": 64}}],
  "children": [
    {"name": "Eye", "components": [{"type": "Camera", "id": "eye", "settings": {
        "orthographic": true, "orthographicSize": 9.6, "depth": 2, "cullingMask": 32,
        "clearMode": "depthOnly", "backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Panel", "components": [
        {"type": "RectTransform", "settings": {"anchorMin": [0, 0], "anchorMax": [1, 1],
            "sizeDelta": [-40, -40], "anchoredPosition": [0, 0]}},
        {"type": "CanvasGroup", "settings": {"alpha": 0.5, "interactable": false,
            "blocksHitTests": false, "ignoreParentGroups": true}}],
     "children": [
        {"name": "Badge", "components": [{"type": "RectTransform", "settings": {
            "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [30, 20],
            "anchoredPosition": [-5, -5], "localScale": [2, 2, 1]}}]}]}]}})";

TEST_F(UiTemplates, ALayoutComesOutOfATemplateAndRoundTrips) {
    // With matchWidthOrHeight at 1 the height alone sets the scale: 2048 / 1920, about 1.067. The
    // canvas is then 1536 / 1.067 = 1440 units wide and 1920 high, and the sizes checked below
    // follow from that.
    engine::Screen::SetResolution(1536, 2048);
    auto layout = engine::ObjectTemplate::FromJson("layout", kLayout);
    GameObject* root = engine::Instantiate(*layout);
    ASSERT_NE(root, nullptr);
    auto* canvas = root->GetComponent<engine::Canvas>();
    auto* scaler = root->GetComponent<engine::CanvasScaler>();
    auto* camera = root->GetTransform().Find("Eye")->GetGameObject().GetComponent<engine::Camera>();
    // The pointers are dereferenced from here on, so a missing component must end the test here.
    ASSERT_TRUE(canvas && scaler && camera);
    EXPECT_EQ(canvas->RenderMode(), engine::CanvasRenderMode::ScreenCamera);
    EXPECT_EQ(canvas->WorldCamera(), camera);
    EXPECT_EQ(canvas->PlaneDistance(), 20);
    EXPECT_EQ(canvas->EffectiveSortingOrder(), 4);
    EXPECT_EQ(canvas->SortingLayerName(), "UI");
    // The scaler's value wins over the canvas's own.
    EXPECT_EQ(canvas->ReferencePixelsPerUnit(), 64);
    EXPECT_TRUE(scaler->ReferenceResolution().SameBits({1080, 1920}));
    EXPECT_TRUE(camera->Orthographic());
    EXPECT_FLOAT_EQ(camera->OrthographicSize(), 9.6f);
    EXPECT_EQ(camera->Depth(), 2);
    EXPECT_EQ(camera->CullingMask(), 32u);
    EXPECT_EQ(camera->ClearMode(), engine::CameraClearMode::DepthOnly);

    // The reference cast throws std::bad_cast if the root has some other transform, while the
    // pointer casts below give null and are caught by the ASSERT.
    auto& canvasRect = dynamic_cast<RectTransform&>(root->GetTransform());
    EXPECT_TRUE(canvasRect.SizeDelta().SameBits({1440, 1920}));
    auto* panel = dynamic_cast<RectTransform*>(root->GetTransform().Find("Panel"));
    auto* badge = dynamic_cast<RectTransform*>(root->GetTransform().Find("Panel/Badge"));
    ASSERT_TRUE(panel && badge);
    // The anchors span the whole parent, so the size is the parent's plus sizeDelta: 1440 - 40 =
    // 1400 and 1920 - 40 = 1880.
    EXPECT_TRUE(panel->Size() == Vector2(1400, 1880));
    // Upper-right corner of the panel (700, 940) less the badge's 5-unit inset.
    EXPECT_TRUE(badge->LocalPosition() == Vector3(695, 935, 0));
    auto* group = panel->GetGameObject().GetComponent<engine::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    // The badge has no group of its own, so the state asked for at the badge has to come from its
    // parent, the panel.
    engine::CanvasGroupState state = engine::EffectiveCanvasGroupState(badge->GetGameObject());
    EXPECT_FLOAT_EQ(state.alpha, 0.5f);
    EXPECT_FALSE(state.interactable);
    EXPECT_FALSE(state.blocksHitTests);

    // A copy of the live tree has the same layout.
    GameObject* copy = engine::Instantiate(*root);
    // Looking the badge up by its path also checks that the names and the hierarchy were copied.
    auto* copiedBadge = dynamic_cast<RectTransform*>(copy->GetTransform().Find("Panel/Badge"));
    ASSERT_NE(copiedBadge, nullptr);
    EXPECT_TRUE(copiedBadge->AnchoredPosition() == Vector2(-5, -5));
    EXPECT_TRUE(copiedBadge->SizeDelta() == Vector2(30, 20));
    EXPECT_TRUE(copiedBadge->LocalScale() == Vector3(2, 2, 1));
    EXPECT_TRUE(copiedBadge->Pivot() == Vector2(1, 1));
    auto* copiedCanvas = copy->GetComponent<engine::Canvas>();
    // The copy's canvas must point at the Eye inside the copy. Sharing the original's camera would
    // tie the two trees together.
    EXPECT_NE(copiedCanvas->WorldCamera(), camera);
    EXPECT_EQ(copiedCanvas->WorldCamera()->GetGameObject().Name(), "Eye");
}

TEST_F(UiTemplates, BadSettingsAreFormatErrors) {
    for (const char* settings :
         {R"({"type": "Canvas", "settings": {"renderMode": "sideways"}})",
          R"({"type": "Canvas", "settings": {"scaleFactor": 0}})",
          R"({"type": "CanvasScaler", "settings": {"screenMatchMode": "fit"}})",
          R"({"type": "Camera", "settings": {"cullingMask": -1}})",
          R"({"type": "Camera", "settings": {"clearMode": 3}})",
          R"({"type": "RectTransform", "settings": {"pivot": [1]}})"}) {
        // Wraps the component in the smallest document around it, one object with one component,
        // so that the setting is the only thing to object to.
        std::string document =
            std::string(R"({"root": {"name": "x", "components": [)") + settings + "]}}";
        // Parsing stands outside EXPECT_THROW, so it has to accept the document; an exception here
        // would fail the test.
        auto layout = engine::ObjectTemplate::FromJson("bad", document);
        EXPECT_THROW(engine::Instantiate(*layout), engine::FormatError) << settings;
    }
}

}  // namespace
