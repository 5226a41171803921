/*
 * Checks that graphic settings written in a JSON object template reach the components, and that
 * bad settings are refused with a message that points at the trouble. The panel template is parsed
 * with a resolver that hands out the fixture's own texture and material, then instantiated, and
 * the instance is instantiated once more. One checking function runs over both results, so a
 * setting lost in parsing or in copying shows up under its label. The bad settings take the same
 * route through parsing and instantiation.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/asset_type.h"
#include "engine/assets/material.h"
#include "engine/assets/object_template.h"
#include "engine/assets/shader.h"
#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_clip.h"
#include "engine/ui/stencil_mask.h"
#include "tests/support/engine_fixture.h"

namespace {

class GraphicTemplates : public tessel_test::EngineTest {
  public:
    // The fixture keeps its own pointers to the assets, so the checks can compare by identity and
    // not just by name.
    std::shared_ptr<engine::Texture2D> texture = std::make_shared<engine::Texture2D>("pic", 4, 2);
    std::shared_ptr<engine::Material> material =
        std::make_shared<engine::Material>("gray", std::make_shared<engine::Shader>("UI/Gray"));

    // Builds the lookup that templates use for "$asset" references. Name and type must both match,
    // so "pic" asked for as a Material yields null. The lambda captures this, so it must not be
    // used after the fixture is gone.
    engine::AssetResolver Resolver() {
        return [this](std::string_view name,
                      engine::AssetType type) -> std::shared_ptr<engine::Object> {
            if (name == "pic" && type == engine::AssetType::Texture2D) {
                return texture;
            }
            if (name == "gray" && type == engine::AssetType::Material) {
                return material;
            }
            return nullptr;
        };
    }
};

// Each child covers a different need: Dial moves settings away from their defaults, Frame names a
// draw mode and a fill method together, Picture refers to a texture, and Plain has empty settings
// so that the defaults can be read back.
constexpr const char* kPanel = R"({"root": {"name": "Panel", "children": [
  {"name": "Dial", "components": [{"type": "Image", "settings": {
      "fillMethod": "radial", "fillAmount": 0.3, "fillOrigin": "left", "fillClockwise": false,
      "preserveAspect": true, "alphaHitThreshold": 0.25,
      "material": {"$asset": "gray", "type": "Material"}, "maskable": false}},
                                   {"type": "StencilMask", "settings": {"showMaskGraphic": false}},
                                   {"type": "RectClip", "settings": {}}]},
  {"name": "Frame", "components": [{"type": "Image", "settings": {
      "drawMode": "tiled", "fillMethod": "vertical"}},
                                   {"type": "StencilMask", "settings": {}}]},
  {"name": "Picture", "components": [{"type": "RawImage", "settings": {
      "texture": {"$asset": "pic", "type": "Texture2D"}, "uvRect": [0.25, 0, 0.5, 1],
      "raycastTarget": false}}]},
  {"name": "Plain", "components": [{"type": "Image", "settings": {}},
                                   {"type": "RawImage", "settings": {}}]}
]}})";

// Runs once for the template's instance and once for its copy, with the label telling the two
// apart in failures. A failed ASSERT returns from this function alone, so the caller still goes on
// to check the other object.
void ExpectPanel(engine::GameObject& panel, const GraphicTemplates& assets,
                 const std::string& label) {
    auto* dial = panel.GetTransform().Find("Dial")->GetComponent<engine::Image>();
    ASSERT_NE(dial, nullptr) << label;
    EXPECT_EQ(dial->FillOrigin(), engine::ImageFillOrigin::Left) << label;
    EXPECT_FALSE(dial->FillClockwise()) << label;
    // A template that names a fill method but no draw mode fills, as it did before draw modes.
    EXPECT_EQ(dial->DrawMode(), engine::ImageDrawMode::Filled) << label;
    EXPECT_TRUE(dial->PreserveAspect()) << label;
    EXPECT_EQ(dial->AlphaHitThreshold(), 0.25f) << label;
    // This compares pointers: the copy has to share the very material the resolver returned, not
    // hold an equal duplicate.
    EXPECT_EQ(dial->GetMaterial(), assets.material) << label;
    EXPECT_FALSE(dial->Maskable()) << label;
    auto* mask = dial->GetGameObject().GetComponent<engine::StencilMask>();
    ASSERT_NE(mask, nullptr) << label;
    EXPECT_FALSE(mask->ShowMaskGraphic()) << label;
    EXPECT_NE(dial->GetGameObject().GetComponent<engine::RectClip>(), nullptr) << label;

    auto& frame = panel.GetTransform().Find("Frame")->GetGameObject();
    // A draw mode that is named wins over the one a fill method would imply: Frame stays tiled
    // although it also says "vertical", and the fill method is still kept for later use.
    EXPECT_EQ(frame.GetComponent<engine::Image>()->DrawMode(), engine::ImageDrawMode::Tiled)
        << label;
    EXPECT_EQ(frame.GetComponent<engine::Image>()->FillMethod(), engine::ImageFillMethod::Vertical)
        << label;
    // Frame's mask has empty settings, so this reads the default, the opposite of what Dial asks
    // for.
    EXPECT_TRUE(frame.GetComponent<engine::StencilMask>()->ShowMaskGraphic()) << label;

    auto* picture = panel.GetTransform().Find("Picture")->GetComponent<engine::RawImage>();
    ASSERT_NE(picture, nullptr) << label;
    EXPECT_EQ(picture->GetTexture(), assets.texture) << label;
    // The four numbers are exact in binary floating point, so plain equality holds without a
    // tolerance.
    EXPECT_EQ(picture->UvRect(), (engine::Rect{0.25f, 0, 0.5f, 1})) << label;
    EXPECT_FALSE(picture->RaycastTarget()) << label;

    auto& plain = panel.GetTransform().Find("Plain")->GetGameObject();
    auto* image = plain.GetComponent<engine::Image>();
    // From here on the values are the defaults. Dial sets most of them differently, so a default
    // that leaked from one component into another would be noticed.
    EXPECT_EQ(image->FillOrigin(), engine::ImageFillOrigin::Default) << label;
    EXPECT_TRUE(image->FillClockwise()) << label;
    EXPECT_EQ(image->DrawMode(), engine::ImageDrawMode::Simple) << label;
    EXPECT_FALSE(image->PreserveAspect()) << label;
    EXPECT_EQ(image->AlphaHitThreshold(), 0) << label;
    EXPECT_EQ(image->GetMaterial(), nullptr) << label;
    EXPECT_TRUE(image->Maskable()) << label;
    EXPECT_EQ(plain.GetComponent<engine::RawImage>()->UvRect(), (engine::Rect{0, 0, 1, 1}))
        << label;
}

TEST_F(GraphicTemplates, ImageModesMasksClipsAndMaterialsSurviveTemplatesAndCopies) {
    auto panelTemplate = engine::ObjectTemplate::FromJson("panel", kPanel, Resolver());
    engine::GameObject* panel = engine::Instantiate(*panelTemplate);
    ASSERT_NE(panel, nullptr);
    ExpectPanel(*panel, *this, "template");
    // The copy is made from the live panel and not from the template, so the settings must be
    // carried over from component to component without the JSON.
    ExpectPanel(*engine::Instantiate(*panel), *this, "copy");
}

TEST_F(GraphicTemplates, BadGraphicSettingsNameTheKey) {
    // The component is raw JSON text, and the message is a fragment that the error must contain;
    // the rest of the wording is free to change.
    struct Case {
        std::string component;
        std::string message;
    };
    for (const Case& c : {
             Case{R"({"type": "Image", "settings": {"fillOrigin": "middle"}})",
                  "'fillOrigin' is 'middle'"},
             Case{R"({"type": "Image", "settings": {"fillClockwise": 1}})", "fillClockwise"},
             Case{R"({"type": "Image", "settings": {"drawMode": "stretched"}})",
                  "'drawMode' is 'stretched', expected one of simple, sliced, tiled, filled"},
             Case{R"({"type": "Image", "settings": {"preserveAspect": "yes"}})", "preserveAspect"},
             Case{R"({"type": "Image", "settings": {"alphaHitThreshold": true}})",
                  "alphaHitThreshold"},
             // What moved elsewhere is refused rather than lost.
             Case{R"({"type": "Image", "settings": {"sliced": true}})", "'drawMode'"},
             Case{R"({"type": "Image", "settings": {"sliceBorder": [1, 2, 3, 4]}})",
                  "its sprite carries the border"},
             Case{R"({"type": "StencilMask", "settings": {"showMaskGraphic": 0}})",
                  "showMaskGraphic"},
             Case{R"({"type": "RectClip", "settings": []})", "RectClip"},
             Case{R"({"type": "RawImage", "settings": {"uvRect": [0, 0, 1]}})", "uvRect"},
             Case{R"({"type": "RawImage", "settings": {"maskable": "no"}})", "maskable"},
         }) {
        // The fragment becomes the sole component of an otherwise valid object, so a refusal can
        // be put down to that component.
        std::string json = R"({"root": {"name": "Broken", "components": [)" + c.component + "]}}";
        try {
            // Parsing and instantiating share the try block because the test does not care which
            // of them refuses. The failure line is reached only when neither throws, and a
            // FormatError is the one type caught.
            auto broken = engine::ObjectTemplate::FromJson("broken", json, Resolver());
            engine::Instantiate(*broken);
            ADD_FAILURE() << "accepted " << c.component;
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
