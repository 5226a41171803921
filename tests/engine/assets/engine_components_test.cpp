/*
 * Checks that settings written in template JSON reach image, raw image and text components, and
 * that malformed ones are refused. The fixture holds one texture and one sprite and hands them out
 * through a resolver; the panel JSON refers to both by name and type. A shared check compares a
 * built tree with that JSON. It runs on the instance made from the template and again on a copy of
 * that instance, so writing settings out has to give back what was read in.
 */
#include "engine/assets/engine_components.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/object_template.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/text.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Color;

class GraphicSettings : public tessel_test::EngineTest {
  protected:
    // Must stay declared before the sprite: members initialize in declaration order, and the
    // sprite's initializer uses this pointer.
    std::shared_ptr<engine::Texture2D> texture = std::make_shared<engine::Texture2D>("pic", 4, 2);
    std::shared_ptr<engine::Sprite> sprite =
        std::make_shared<engine::Sprite>("pic", texture, engine::Rect{0, 0, 4, 2});

    // Texture and sprite share the name "pic", so the requested type decides which one comes back;
    // another name or type gives null. The returned function captures this and must not outlive
    // the fixture.
    engine::AssetResolver Resolver() {
        return [this](std::string_view name,
                      engine::AssetType type) -> std::shared_ptr<engine::Object> {
            if (name != "pic") {
                return nullptr;
            }
            if (type == engine::AssetType::Sprite) {
                return sprite;
            }
            return type == engine::AssetType::Texture2D ? texture : nullptr;
        };
    }
};

// Bar's fillAmount of 1.7 is above the range and must come out as 1. Plain has empty settings, so
// its two components show their defaults.
constexpr const char* kPanel = R"({"root": {"name": "Panel", "children": [
  {"name": "Bar", "components": [{"type": "Image", "settings": {
      "color": [0.5, 0.25, 1, 0.75], "sprite": {"$asset": "pic", "type": "Sprite"},
      "fillMethod": "radial", "fillAmount": 1.7, "raycastTarget": false}}]},
  {"name": "Picture", "components": [{"type": "RawImage", "settings": {
      "color": [1, 0, 0, 1], "texture": {"$asset": "pic", "type": "Texture2D"}}}]},
  {"name": "Label", "components": [{"type": "Text", "settings": {
      "text": "进度 <b>50%</b>", "color": [0, 1, 0, 1], "fontSize": 22,
      "alignment": "bottomRight", "richText": false}}]},
  {"name": "Plain", "components": [{"type": "Image", "settings": {}},
                                   {"type": "Text", "settings": {}}]}
]}})";

// A failed ASSERT returns from this helper only, so the calling test carries on after it.
void ExpectPanel(engine::GameObject& panel, const std::shared_ptr<engine::Sprite>& sprite,
                 const std::shared_ptr<engine::Texture2D>& texture) {
    auto* image = panel.GetTransform().Find("Bar")->GetComponent<engine::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetColor(), (Color{0.5f, 0.25f, 1, 0.75f}));
    // Compares pointers, so the component must hold the fixture's own sprite, in the copy as well,
    // and not one with equal contents.
    EXPECT_EQ(image->GetSprite(), sprite);
    EXPECT_EQ(image->FillMethod(), engine::ImageFillMethod::Radial);
    EXPECT_EQ(image->FillAmount(), 1.0f);  // clamped
    EXPECT_FALSE(image->RaycastTarget());

    auto* picture = panel.GetTransform().Find("Picture")->GetComponent<engine::RawImage>();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(picture->GetTexture(), texture);

    auto* label = panel.GetTransform().Find("Label")->GetComponent<engine::Text>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "进度 <b>50%</b>");
    EXPECT_EQ(label->GetColor(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(label->FontSize(), 22);
    EXPECT_EQ(label->Alignment(), engine::ContentAlignment::BottomRight);
    EXPECT_FALSE(label->RichText());

    // Absent keys keep the defaults.
    auto& plain = panel.GetTransform().Find("Plain")->GetGameObject();
    EXPECT_EQ(plain.GetComponent<engine::Image>()->FillMethod(), engine::ImageFillMethod::None);
    EXPECT_EQ(plain.GetComponent<engine::Image>()->GetSprite(), nullptr);
    EXPECT_TRUE(plain.GetComponent<engine::Image>()->RaycastTarget());
    EXPECT_EQ(plain.GetComponent<engine::Text>()->Alignment(), engine::ContentAlignment::TopLeft);
    EXPECT_TRUE(plain.GetComponent<engine::Text>()->RichText());
}

TEST_F(GraphicSettings, TemplatesSetEverySettingAndCopiesKeepThem) {
    // Only this call gets the resolver; Instantiate takes none, so the template must carry what it
    // needs to supply the assets.
    auto panelTemplate = engine::ObjectTemplate::FromJson("panel", kPanel, Resolver());
    engine::GameObject* panel = engine::Instantiate(*panelTemplate);
    ASSERT_NE(panel, nullptr);
    ExpectPanel(*panel, sprite, texture);

    // A copy goes through every component's write function and back.
    engine::GameObject* copy = engine::Instantiate(*panel);
    ExpectPanel(*copy, sprite, texture);
}

TEST_F(GraphicSettings, BadSettingsNameTheKeyAndLeaveNothingBehind) {
    struct Case {
        std::string component;
        std::string message;
    };
    for (
        const Case& c : {
            // The messages are searched for as fragments, so this one can stop after two of the
            // accepted names.
            Case{R"({"type": "Image", "settings": {"fillMethod": "diagonal"}})",
                 "'fillMethod' is 'diagonal', expected one of none, horizontal"},
            Case{R"({"type": "Image", "settings": {"fillAmount": "half"}})", "fillAmount"},
            Case{R"({"type": "Image", "settings": {"sprite": "pic"}})",
                 "settings of Image: expected an asset reference or null"},
            Case{
                R"({"type": "Image", "settings": {"sprite": {"$asset": "pic", "type": "Texture2D"}}})",
                "another type"},
            Case{R"({"type": "RawImage", "settings": {"color": [1, 0]}})", "color"},
            Case{R"({"type": "Text", "settings": {"alignment": "middle"}})",
                 "'alignment' is 'middle'"},
            Case{R"({"type": "Text", "settings": {"fontSize": 0}})", "'fontSize' 0 is outside"},
            Case{R"({"type": "Text", "settings": {"text": 5}})", "text"},
        }) {
        // The tail closes the component list, Part, the child list, the root and the document, in
        // that order. The bad component thus sits one level below the root.
        std::string json =
            R"({"root": {"name": "Broken", "children": [{"name": "Part", "components": [)" +
            c.component + "]}]}}";
        // Counted anew for each case. A leftover Broken object would show up as one more root
        // after the throw.
        size_t roots = engine::Scenes::Active().RootGameObjects().size();
        try {
            // Parsing and instantiating share the try block, so a case passes whichever of the two
            // refuses it. An exception of another type escapes the loop and fails the test.
            auto broken = engine::ObjectTemplate::FromJson("broken", json, Resolver());
            engine::Instantiate(*broken);
            ADD_FAILURE() << "accepted " << c.component;
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_EQ(engine::Scenes::Active().RootGameObjects().size(), roots) << c.component;
    }
}

}  // namespace
