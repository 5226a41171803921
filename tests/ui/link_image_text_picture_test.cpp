#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/ui/link_text_fixture.h"
#include "ui/link_image_text.h"
#include "ui/text_gradient.h"

namespace {

using engine::Color32;
using ui_test::Probe;

constexpr Color32 kWhite{255, 255, 255, 255};
constexpr Color32 kInk{0, 0, 0, 255};
constexpr Color32 kGreen{0, 128, 0, 255};  // the links' colour tag
constexpr Color32 kRed{220, 30, 30, 255};
constexpr Color32 kBlue{30, 30, 220, 255};

// A rich text on white, drawn by the canvas drawing through the software rasterizer: black
// words, an inline image (a red sprite with a blue upper half) and a green link.
class LinkTextPicture : public tessel_test::LinkTextTest {
  protected:
    // The scene of the picture. Effects on the text (a gradient, an outline) are one
    // AddComponent on the widget's object before the frame is drawn.
    Tessel::LinkImageText* LayOut() {
        engine::GameObject* back = engine::GameObject::Create("Back", m_canvas->GetTransform());
        auto* rect = back->AddComponent<engine::RectTransform>();
        rect->SetAnchors({0, 0}, {1, 1});
        rect->SetSizeDelta({0, 0});
        back->AddComponent<engine::Image>()->SetColor(engine::Color::White());
        Tessel::LinkImageText* widget = MakeWidget(
            "Hi <quad name=dot size=24 width=1 /> see <a href=item>link</a>", 10, 290, 380);
        auto texture = std::make_shared<engine::Texture2D>("dot", 2, 2);
        for (int x = 0; x < 2; ++x) {
            texture->SetPixel(x, 0, kRed);
            texture->SetPixel(x, 1, kBlue);
        }
        auto sprite = std::make_shared<engine::Sprite>("dot", texture, engine::Rect{0, 0, 2, 2});
        widget->PooledImages().at(0)->SetSprite(sprite);
        return widget;
    }
    const engine::RenderTexture& Frame() { return engine::CanvasDrawing::Current().FrameBuffer(); }
};

TEST_F(LinkTextPicture, AnInlineImageSitsInItsPlaceAndTheLinkIsGreen) {
    Tessel::LinkImageText* widget = LayOut();
    Step();
    // The line's baseline is the row 266 from the bottom: the image, 24 high, raised the line's
    // ascent to its own height below the widget's top at 290.
    ui_test::ExpectPicture(Frame(), m_data.Path(), "link_image_text",
                           {
                               {13, 274, kInk},     // the left stem of "H"
                               {5, 274, kWhite},    // the margin before it
                               {55, 268, kRed},     // the image's lower half
                               {55, 286, kBlue},    // and its upper half
                               {55, 263, kWhite},   // below it: it stands on the baseline
                               {70, 278, kWhite},   // between the image and "see"
                               {129, 274, kGreen},  // the stem of the link's "l"
                               {129, 292, kWhite},  // above it
                           });
    // The probe in the link lies in its hit box.
    const engine::Rect box = widget->HrefInfos().at(0).boxes.at(0);
    EXPECT_TRUE(box.Contains(widget->GetTransform().InverseTransformPoint({129, 274, 0}).XY()));
}

// The same text under a gradient from red at its top to blue at its bottom: every glyph, the
// link's included, takes the colour of its height, and the inline image keeps its own colours.
TEST_F(LinkTextPicture, AGradientColoursTheWordsAndLeavesTheInlineImageAlone) {
    Tessel::LinkImageText* widget = LayOut();
    auto* gradient = widget->GetGameObject().AddComponent<Tessel::TextGradient>();
    gradient->topColor = {255, 0, 0, 255};
    gradient->bottomColor = {0, 0, 255, 255};
    Step();
    ui_test::ExpectPicture(Frame(), m_data.Path(), "link_image_text_gradient",
                           {
                               {55, 268, kRed},     // the image's lower half
                               {55, 286, kBlue},    // and its upper half
                               {5, 274, kWhite},    // the margin before the text
                               {129, 292, kWhite},  // above the link
                           });
    const engine::Texture2D& frame = Frame();
    // Up the stem of "H": blue at the baseline, red at the cap height, purple between.
    const engine::Color32 foot = frame.GetPixel(13, 267);
    const engine::Color32 middle = frame.GetPixel(13, 275);
    const engine::Color32 head = frame.GetPixel(13, 283);
    EXPECT_GT(foot.b, foot.r + 100) << ui_test::Describe(foot);
    EXPECT_GT(head.r, head.b + 100) << ui_test::Describe(head);
    EXPECT_GT(middle.r, foot.r) << ui_test::Describe(middle);
    EXPECT_GT(middle.b, head.b) << ui_test::Describe(middle);
    // The link is no longer green: the gradient paints over its colour tag.
    const engine::Color32 link = frame.GetPixel(129, 274);
    EXPECT_LT(link.g, 40) << ui_test::Describe(link);
    EXPECT_GT(link.r + link.b, 200) << ui_test::Describe(link);
}

}  // namespace
