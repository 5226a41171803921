#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/font.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/text_effects.h"
#include "engine/ui/text_entry.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/engine/ui/text_canvas_fixture.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::RectTransform;
using engine::Text;
using ui_test::Probe;

constexpr Color32 kWhite{255, 255, 255, 255};

class Texts : public tessel_test::TextCanvasTest {};

TEST_F(Texts, ARichTextIsDrawnBoldColouredAndSizedFromTheAtlas) {
    WhiteBackground();
    Place({10, 10, 300, 100},
          "Thin <b>Bold</b> <color=red>Red</color> <color=#0000ffff><size=48>Big</size></color>");
    Step();
    constexpr Color32 kInk{0, 0, 0, 255};
    ui_test::ExpectPicture(Frame(), m_data.Path(), "rich_text",
                           {
                               {17, 74, kInk},  // the stem of "T"
                               {5, 70, kWhite},
                               {45, 80, kWhite},             // above "n"
                               {73, 83, kInk},               // the top of the bold "B"
                               {73, 90, kWhite},             // above it
                               {138, 72, {255, 0, 0, 255}},  // the stem of "R"
                               {197, 90, {0, 0, 255, 255}},  // the stem of the big "B"
                               {197, 97, {0, 0, 255, 255}},  // which rises above the others
                               {150, 30, kWhite},
                           });
    // Bold strokes are wider: three dark pixels across the right of the bold "o", two across the
    // right stem of the plain "n", on the same row.
    auto dark = [&](int from, int to) {
        int count = 0;
        for (int x = from; x <= to; ++x) {
            count += Frame().GetPixel(x, 72).r < 128 ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(dark(95, 102), 3);
    EXPECT_EQ(dark(55, 62), 2);
}

// Lays out another text than the one assigned while it fills, as a widget that rewrites markup
// does.
class RewritingText : public Text {
  protected:
    void FillMesh(engine::MeshBuilder& builder) override {
        std::string assigned = m_text;
        m_text = "[" + assigned + "]";
        Text::FillMesh(builder);
        m_text = assigned;
    }
};

TEST_F(Texts, TheMeshHasAQuadPerCodePointInUnitsWhateverTheCanvasScale) {
    Text* text = Place({0, 0, 300, 100}, "H<b>é</b>");
    Step();
    EXPECT_EQ(text->GetMesh().vertices.size(), 4u * 9);
    EXPECT_EQ(text->GetMesh().indices.size(), 6u * 9);
    engine::Vector3 upperLeft = text->GetMesh().vertices[0].position;
    EXPECT_EQ(upperLeft.x, 2);
    EXPECT_EQ(upperLeft.y, 100 - 5);
    EXPECT_EQ(text->MainTexture(), engine::GlyphAtlas::Shared().Texture());
    // At two pixels per unit glyphs are rendered twice as large and placed in the same units.
    canvas->SetScaleFactor(2);
    Step();
    EXPECT_EQ(text->PixelsPerUnit(), 2);
    engine::Vector3 scaled = text->GetMesh().vertices[0].position;
    EXPECT_NEAR(scaled.x, upperLeft.x, 0.5f);
    EXPECT_NEAR(scaled.y, upperLeft.y, 0.5f);
    EXPECT_NEAR(text->PreferredHeight(), 28, 0.5f);

    auto* rewriting = Place<RewritingText>({0, 0, 300, 100}, "ab");
    Step();
    EXPECT_EQ(rewriting->GetMesh().vertices.size(), 4u * 4);
    EXPECT_EQ(rewriting->GetText(), "ab");
}

TEST_F(Texts, PreferredSizesWrapAtTheRectangleWidth) {
    Text* text = Place({0, 0, 40, 10}, "aa bb cc");
    EXPECT_EQ(text->PreferredWidth(), 15 * 4 + 13 * 2 + 8 * 2);  // a, b: 15; c: 13; space: 8
    EXPECT_EQ(text->PreferredHeight(), 3 * 28);
    text->SetLineSpacing(2);
    EXPECT_EQ(text->PreferredHeight(), 3 * 56);
    // Measuring leaves what is drawn alone: the box is 10 high, so nothing fits.
    Step();
    EXPECT_TRUE(text->GetMesh().vertices.empty());
}

TEST_F(Texts, ShadowAndOutlineDrawMovedCopiesUnderTheText) {
    Text* text = Place({0, 0, 300, 100}, "H");
    text->SetColor({1, 1, 1, 0.5f});
    auto* shadow = text->GetGameObject().AddComponent<engine::ShadowEffect>();
    shadow->SetDistance({2, -3});
    shadow->SetEffectColor({1, 0, 0, 1});
    Step();
    const auto& shadowed = text->GetMesh().vertices;
    ASSERT_EQ(shadowed.size(), 12u);  // two quads as a stream of six
    EXPECT_EQ(shadowed[0].position.x, shadowed[6].position.x + 2);
    EXPECT_EQ(shadowed[0].position.y, shadowed[6].position.y - 3);
    // Red, at the text's half alpha; the text itself comes last.
    EXPECT_EQ(shadowed[0].color, (Color32{255, 0, 0, 128}));
    EXPECT_EQ(shadowed[6].color, (Color32{255, 255, 255, 128}));

    shadow->SetEnabled(false);
    auto* outline = text->GetGameObject().AddComponent<engine::OutlineEffect>();
    outline->SetUseGraphicAlpha(false);
    Step();
    const auto& outlined = text->GetMesh().vertices;
    ASSERT_EQ(outlined.size(), 30u);
    EXPECT_EQ(outlined[0].color, (Color32{0, 0, 0, 128}));
    std::vector<std::pair<float, float>> offsets;
    for (int copy = 0; copy < 4; ++copy) {
        offsets.emplace_back(outlined[6 * copy].position.x - outlined[24].position.x,
                             outlined[6 * copy].position.y - outlined[24].position.y);
    }
    EXPECT_EQ(offsets, (std::vector<std::pair<float, float>>{{1, -1}, {1, 1}, {-1, -1}, {-1, 1}}));
}

TEST_F(Texts, ATextEntryTakesTypedTextAfterAClickAndReportsItsChanges) {
    Text* shown = Place({0, 0, 300, 40}, "");
    Text* placeholder = Place({0, 0, 300, 40}, "Name...");
    auto* entry = shown->GetGameObject().AddComponent<engine::TextEntry>();
    entry->SetTextComponent(shown);
    entry->SetPlaceholder(placeholder);
    entry->SetCharacterLimit(5);
    std::vector<std::string> changes, ends;
    entry->onValueChanged.AddListener([&](const std::string& text) { changes.push_back(text); });
    entry->onEndEdit.AddListener([&](const std::string& text) { ends.push_back(text); });
    EXPECT_TRUE(placeholder->IsActiveAndEnabled());

    entry->Type("ignored");  // not editing yet
    EXPECT_TRUE(changes.empty());
    engine::PointerEvent click;
    entry->OnPointerClick(click);
    ASSERT_TRUE(entry->IsEditing());
    entry->Type("<b>");
    EXPECT_EQ(shown->GetText(), "<b>");
    EXPECT_FALSE(shown->RichText());  // shown as typed
    EXPECT_FALSE(placeholder->IsActiveAndEnabled());
    entry->Type("你好世");  // two fit the limit of five
    entry->Type("\b!\n");
    EXPECT_EQ(entry->GetText(), "<b>你!");
    EXPECT_EQ(changes, (std::vector<std::string>{"<b>", "<b>你好", "<b>你!"}));
    EXPECT_EQ(ends, std::vector<std::string>{"<b>你!"});
    EXPECT_FALSE(entry->IsEditing());
    entry->SetText("");
    EXPECT_TRUE(placeholder->IsActiveAndEnabled());
}

}  // namespace
