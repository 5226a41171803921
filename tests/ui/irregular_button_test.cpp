/*
 * Checks that clicks on the see-through part of a button's sprite reach the button beneath it. The
 * component sets the image's alpha hit threshold in the first Step after it is added, so the
 * sprite must be in place by then. Each case builds both buttons, taps one point and compares the
 * two click counters.
 */
#include "ui/irregular_button.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "tests/ui/controls_fixture.h"

namespace {

using engine::GameObject;
using engine::Image;
using Tessel::IrregularButton;

class IrregularButtons : public tessel_test::ControlsTest {
  protected:
    IrregularButtons() : ControlsTest("irregular button") {
        // Left column opaque, the right one at alpha 20 of 255 (below 0.1).
        auto texture = std::make_shared<engine::Texture2D>("half", 2, 1);
        texture->SetPixel(0, 0, {255, 0, 0, 255});
        // 20 / 255 is about 0.08, under the 0.1 threshold the component sets, while the left pixel
        // at 255 passes.
        texture->SetPixel(1, 0, {255, 0, 0, 20});
        m_sprite = std::make_shared<engine::Sprite>("half", texture, engine::Rect{0, 0, 2, 1});
    }

    // A button covering the screen, and over it a 200 x 100 button at (200, 100) showing the
    // sprite, with or without the irregular button.
    void Build(bool irregular) {
        GameObject& back = PlaceImage(m_canvas->GetTransform(), "Back", {0, 0, 600, 300});
        back.AddComponent<engine::Button>()->onClick.AddListener([this] { ++m_backClicks; });
        // Made after Back, so it lies on top and gets a tap first. The two pixels stretch over 200
        // units: x 200 to 300 is opaque and 300 to 400 clear, so the cases tap at 250 and 350, and
        // at 450 to miss the shape.
        GameObject& shape = PlaceImage(m_canvas->GetTransform(), "Shape", {200, 100, 200, 100});
        m_image = shape.GetComponent<Image>();
        m_image->SetSprite(m_sprite);
        shape.AddComponent<engine::Button>()->onClick.AddListener([this] { ++m_shapeClicks; });
        if (irregular) {
            shape.AddComponent<IrregularButton>();
        }
        Step(kFrame);
    }

    std::shared_ptr<engine::Sprite> m_sprite;
    Image* m_image = nullptr;
    int m_backClicks = 0;
    int m_shapeClicks = 0;
};

TEST_F(IrregularButtons, ClicksOnTransparentPixelsGoToWhatLiesBeneath) {
    struct Case {
        const char* name;
        bool irregular;
        engine::Vector2 at;
        int shape, back;
    };
    const Case cases[] = {
        {"irregular, the opaque half", true, {250, 150}, 1, 0},
        {"irregular, the clear half", true, {350, 150}, 0, 1},
        {"plain, the clear half", false, {350, 150}, 1, 0},
        {"irregular, beside it", true, {450, 150}, 0, 1},
    };
    for (const Case& c : cases) {
        Build(c.irregular);
        EXPECT_FLOAT_EQ(m_image->AlphaHitThreshold(), c.irregular ? 0.1f : 0) << c.name;
        Tap(c.at);
        EXPECT_EQ(m_shapeClicks, c.shape) << c.name;
        EXPECT_EQ(m_backClicks, c.back) << c.name;
        m_shapeClicks = m_backClicks = 0;
        // Both buttons go at once, because the next Build reuses their names and leftovers would
        // still take taps. m_image dangles from here until that Build sets it again.
        GameObject::DestroyImmediate(GameObject::Find("Canvas/Back"));
        GameObject::DestroyImmediate(GameObject::Find("Canvas/Shape"));
    }
}

TEST_F(IrregularButtons, OnlyAnImageWithASpriteIsTested) {
    GameObject& plain = PlaceImage(m_canvas->GetTransform(), "Plain", {0, 0, 10, 10});
    plain.AddComponent<IrregularButton>();
    GameObject& bare = Place(m_canvas->GetTransform(), "Bare", {0, 0, 10, 10});
    auto* withoutImage = bare.AddComponent<IrregularButton>();
    // The capture opens after the components are added and still gets the warning, since they look
    // for their image during Step.
    engine::LogCapture log;
    Step(kFrame);
    EXPECT_EQ(plain.GetComponent<Image>()->AlphaHitThreshold(), 0);
    EXPECT_EQ(withoutImage->image.Get(), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "IrregularButton: 'Bare' has no image"));
}

}  // namespace
