#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/font.h"
#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/image.h"
#include "engine/ui/mesh_builder.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/text_effects.h"
#include "resources/shell_components.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/engine/ui/text_canvas_fixture.h"
#include "tests/support/engine_fixture.h"
#include "ui/font_status.h"
#include "ui/string_get_width.h"
#include "ui/text_extend.h"
#include "ui/text_gradient.h"
#include "ui/text_spacing.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::MeshBuilder;
using engine::RectTransform;
using engine::Text;
using Tessel::TextGradient;
using Tessel::TextSpacing;
using ui_test::Probe;

constexpr Color32 kWhite{255, 255, 255, 255};
constexpr Color32 kBlack{0, 0, 0, 255};

class TextEffects : public tessel_test::TextCanvasTest {};

// Quads of one vertex colour at the given heights (upper edge, lower edge), side by side.
MeshBuilder QuadsAt(const std::vector<std::pair<float, float>>& heights) {
    MeshBuilder builder;
    float x = 0;
    for (auto [top, bottom] : heights) {
        builder.AddRect({x, bottom, 10, top - bottom}, {0, 0, 1, 1}, {9, 9, 9, 9});
        x += 10;
    }
    return builder;
}

TEST_F(TextEffects, TheGradientBlendsThroughTheMixAtTheCentre) {
    auto* gradient = GameObject::Create("g")->AddComponent<TextGradient>();
    const Color32 mid{127, 127, 127, 255};
    struct Case {
        float center;
        Color32 bottom, middle, top;  // at heights 0, 5 and 10 of a 0..10 mesh
    };
    const Case cases[] = {
        {0.5f, kBlack, mid, kWhite},
        {0, kBlack, kBlack, kBlack},
        {1, kWhite, kWhite, kWhite},
        // Above the centre (0.5 - 0.25) / 0.75 of the way from the mix (127) to white.
        {0.25f, kBlack, {169, 169, 169, 255}, kWhite},
        // A centre outside 0..1 never divides by zero: every height lies below 2, above -1.
        {2, kBlack, {31, 31, 31, 255}, {63, 63, 63, 255}},
        {-1, {191, 191, 191, 255}, {223, 223, 223, 255}, kWhite},
    };
    for (const Case& c : cases) {
        gradient->center = c.center;
        MeshBuilder builder = QuadsAt({{10, 5}, {5, 0}});
        gradient->ModifyMesh(builder);
        // The first quad spans 10..5, the second 5..0; corners are lower-left first.
        EXPECT_EQ(builder.GetVertex(1).color, c.top) << c.center;
        EXPECT_EQ(builder.GetVertex(0).color, c.middle) << c.center;
        EXPECT_EQ(builder.GetVertex(4).color, c.bottom) << c.center;
    }

    // Alpha is blended too, and channels are truncated: 200 + (10 - 200) / 2 = 105.
    gradient->center = 0.5f;
    gradient->topColor = {10, 20, 30, 0};
    gradient->bottomColor = {200, 100, 0, 255};
    EXPECT_EQ(gradient->CenterColor(gradient->bottomColor, gradient->topColor, 0.5f),
              (Color32{105, 60, 15, 127}));
    EXPECT_EQ(TextGradient::Lerp32({0, 0, 0, 0}, {255, 255, 255, 255}, 0.999f),
              (Color32{254, 254, 254, 254}));
    EXPECT_EQ(TextGradient::Lerp32({0, 0, 0, 0}, {255, 255, 255, 255}, 7), kWhite);
}

TEST_F(TextEffects, TheGradientLeavesFlatEmptyAndDisabledMeshesAsTheyShould) {
    auto* gradient = GameObject::Create("g")->AddComponent<TextGradient>();
    gradient->topColor = {255, 0, 0, 255};
    // Every vertex on one height: the top colour.
    MeshBuilder flat = QuadsAt({{3, 3}, {3, 3}});
    gradient->ModifyMesh(flat);
    for (const auto& vertex : flat.Vertices()) {
        EXPECT_EQ(vertex.color, (Color32{255, 0, 0, 255}));
    }
    MeshBuilder empty;
    gradient->ModifyMesh(empty);
    EXPECT_EQ(empty.VertexCount(), 0);
    gradient->SetEnabled(false);
    MeshBuilder untouched = QuadsAt({{10, 0}});
    gradient->ModifyMesh(untouched);
    EXPECT_EQ(untouched.GetVertex(0).color, (Color32{9, 9, 9, 9}));
}

TEST_F(TextEffects, AGradientSpansEveryLineOfARebuiltText) {
    Text* text = Place({0, 0, 300, 100}, "Ag\nyA");
    auto* gradient = text->GetGameObject().AddComponent<TextGradient>();
    gradient->topColor = {255, 0, 0, 255};
    gradient->bottomColor = {0, 0, 255, 255};
    Step();
    const auto& vertices = text->GetMesh().vertices;
    ASSERT_EQ(vertices.size(), 4u * 5);
    // The top of the first "A" is the top of the text, the bottom of the last line's "y" its
    // bottom; the second line's "A" sits wholly in the lower half.
    EXPECT_EQ(vertices[0].color, (Color32{255, 0, 0, 255}));
    EXPECT_EQ(vertices[4 * 3 + 3].color, (Color32{0, 0, 255, 255}));
    EXPECT_LT(vertices[4 * 4].color.r, 127);
    EXPECT_GT(vertices[4 * 4].color.b, 127);

    gradient->center = 1;
    text->MarkVerticesDirty();
    Step();
    for (const auto& vertex : text->GetMesh().vertices) {
        EXPECT_EQ(vertex.color, (Color32{255, 0, 0, 255}));
    }
}

TEST_F(TextEffects, SpacingMovesEachCharacterByItsPlaceInItsLine) {
    struct Case {
        std::string text;
        std::vector<int> shifts;  // per character, in units of the spacing
    };
    const Case cases[] = {
        {"ab", {0, 1}},
        {"abc", {0, 1, 2}},
        // The line break belongs to the line it ends.
        {"ab\ncd", {0, 1, 2, 0, 1}},
        {"a\n\nbcd", {0, 1, 0, 0, 1, 2}},
        // An empty last line, and markup, which has quads of its own.
        {"ab\n", {0, 1, 2}},
        {"a<b>c</b>", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        // Malformed bytes count one character each, as the layout gives them one quad each.
        {"a\xff\xfe"
         "b\nc",
         {0, 1, 2, 3, 4, 0}},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", {0, 1}},
    };
    Text* text = Place({0, 0, 300, 100}, "");
    auto* spacing = text->GetGameObject().AddComponent<TextSpacing>();
    spacing->_textSpacing = 2;
    for (const Case& c : cases) {
        text->SetText(c.text);
        spacing->SetEnabled(false);
        Step();
        const std::vector<engine::MeshVertex> plain = text->GetMesh().vertices;
        spacing->SetEnabled(true);
        Step();
        const auto& spaced = text->GetMesh().vertices;
        ASSERT_EQ(plain.size(), 4 * c.shifts.size()) << c.text;
        ASSERT_EQ(spaced.size(), plain.size()) << c.text;
        for (size_t i = 0; i < spaced.size(); ++i) {
            EXPECT_EQ(spaced[i].position.x, plain[i].position.x + 2.0f * c.shifts[i / 4])
                << c.text << " vertex " << i;
            EXPECT_EQ(spaced[i].position.y, plain[i].position.y) << c.text << " vertex " << i;
            EXPECT_EQ(spaced[i].uv0.x, plain[i].uv0.x) << c.text << " vertex " << i;
        }
    }
}

TEST_F(TextEffects, SpacingStaysInsideMeshesShorterOrOtherThanTheText) {
    // Truncated: the box holds one line of three, so the mesh ends with the first line.
    Text* text = Place({0, 0, 300, 30}, "ab\ncd\nef");
    auto* spacing = text->GetGameObject().AddComponent<TextSpacing>();
    spacing->_textSpacing = 3;
    spacing->SetEnabled(false);
    Step();
    const float plainX = text->GetMesh().vertices[4].position.x;
    spacing->SetEnabled(true);
    Step();
    ASSERT_EQ(text->GetMesh().vertices.size(), 4u * 3);
    EXPECT_EQ(text->GetMesh().vertices[4].position.x, plainX + 3);

    // Builders handed over directly: fewer quads than characters, a ragged stream, none at all.
    text->SetText(std::string(5000, 'x') + "\n" + std::string(40, 'y'));
    MeshBuilder few = QuadsAt({{10, 0}, {10, 0}});
    spacing->ModifyMesh(few);
    EXPECT_EQ(few.GetVertex(4).position.x, 13);  // the second quad's lower-left, moved once
    EXPECT_EQ(few.GetVertex(0).position.x, 0);

    MeshBuilder stream;
    std::vector<engine::MeshVertex> entries(9);
    stream.AddTriangleStream(entries);  // one and a half quads, vertices unshared
    spacing->ModifyMesh(stream);
    EXPECT_EQ(stream.VertexCount(), 9);

    text->SetText("");
    MeshBuilder spare = QuadsAt({{10, 0}, {10, 0}});
    spacing->ModifyMesh(spare);
    EXPECT_EQ(spare.GetVertex(4).position.x, 10);
}

TEST_F(TextEffects, SpacingWithoutATextLogsAndLeavesTheMesh) {
    auto* image =
        GameObject::Create("image", canvas->GetTransform())->AddComponent<engine::Image>();
    image->GetGameObject().AddComponent<RectTransform>();
    auto* spacing = image->GetGameObject().AddComponent<TextSpacing>();
    engine::LogCapture log;
    MeshBuilder builder = QuadsAt({{10, 0}, {10, 0}});
    spacing->ModifyMesh(builder);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Missing Text component"));
    EXPECT_EQ(builder.GetVertex(4).position.x, 10);
}

TEST_F(TextEffects, AGradientTextIsDrawnRedAtTheTopAndBlueAtTheBottom) {
    WhiteBackground();
    Text* text = Place({10, 10, 300, 100}, "HIgh", 72);
    auto* gradient = text->GetGameObject().AddComponent<TextGradient>();
    gradient->topColor = {255, 0, 0, 255};
    gradient->bottomColor = {0, 0, 255, 255};
    Step();
    // Every row is one colour across the text; the stems run from red to the blue of the "g"'s
    // descender, the lowest point of the text.
    ui_test::ExpectPicture(Frame(), m_data.Path(), "text_gradient",
                           {
                               {20, 93, {239, 0, 15, 255}},   // the top of the "H"
                               {53, 93, {239, 0, 15, 255}},   // the top of the "I"
                               {20, 63, {129, 0, 125, 255}},  // half-way down the "H"
                               {20, 44, {59, 0, 195, 255}},   // the foot of the "H"
                               {100, 29, {5, 0, 250, 255}},   // the descender
                               {35, 93, kWhite},
                               {250, 60, kWhite},
                           });
}

TEST_F(TextEffects, LetterSpacingOpensTheGapsBetweenGlyphs) {
    WhiteBackground();
    Place({10, 60, 300, 50}, "HHHH", 36);
    Text* spaced = Place({10, 5, 300, 50}, "HHHH", 36);
    spaced->GetGameObject().AddComponent<TextSpacing>()->_textSpacing = 12;
    Step();
    // Left stems of the plain row at 41, 68, 95; the spaced ones 12 pixels further each time.
    const Color32 ink = kBlack;
    ui_test::ExpectPicture(Frame(), m_data.Path(), "text_spacing",
                           {
                               {15, 79, ink},
                               {15, 29, ink},  // the first H stays
                               {42, 79, ink},
                               {42, 29, kWhite},  // the second H has moved on
                               {54, 29, ink},
                               {54, 79, kWhite},
                               {96, 29, kWhite},
                               {93, 29, ink},
                               {132, 29, ink},  // the fourth, 36 further
                               {132, 79, kWhite},
                           });
}

constexpr const char* kLayout = R"({"root": {"name": "Label", "components": [
    {"type": "RectTransform"},
    {"type": "Text", "id": "text", "settings": {"text": "Hi"}},
    {"type": "TextGradient", "settings": {"topColor": [1, 0, 0, 1], "bottomColor": [0, 0, 1, 0.5],
                                          "center": 0.25}},
    {"type": "TextSpacing", "settings": {"_textSpacing": 2.5}},
    {"type": "FontStatus", "settings": {"text": {"$ref": "text"}}},
    {"type": "TextExtend", "settings": {"LocalStringKey": "title"}},
    {"type": "StringGetWidth"}]}})";

TEST_F(TextEffects, TemplatesCarryTheEffectsWithTheirSettings) {
    Tessel::RegisterShellComponents();
    auto layout = engine::ObjectTemplate::FromJson("label", kLayout);
    GameObject* original = engine::Instantiate(*layout);
    ASSERT_NE(original, nullptr);
    // A copy of the live tree keeps the settings, its reference pointing inside the copy.
    GameObject* copy = engine::Instantiate(*original);
    for (GameObject* root : {original, copy}) {
        auto* gradient = root->GetComponent<TextGradient>();
        auto* spacing = root->GetComponent<TextSpacing>();
        auto* typewriter = root->GetComponent<Tessel::FontStatus>();
        auto* localizer = root->GetComponent<Tessel::TextExtend>();
        ASSERT_TRUE(gradient && spacing && typewriter && localizer);
        EXPECT_EQ(gradient->topColor, (Color32{255, 0, 0, 255}));
        EXPECT_EQ(gradient->bottomColor, (Color32{0, 0, 255, 128}));
        EXPECT_EQ(gradient->center, 0.25f);
        EXPECT_EQ(spacing->_textSpacing, 2.5f);
        EXPECT_EQ(typewriter->text.Get(), root->GetComponent<Text>());
        EXPECT_EQ(localizer->LocalStringKey, "title");
        EXPECT_NE(root->GetComponent<Tessel::StringGetWidth>(), nullptr);
    }

    // Defaults, and settings of the wrong kind refused with the key named.
    auto plain = engine::ObjectTemplate::FromJson(
        "plain", R"({"root": {"name": "P", "components": [{"type": "TextGradient"}]}})");
    auto* gradient = engine::Instantiate(*plain)->GetComponent<TextGradient>();
    EXPECT_EQ(gradient->topColor, kWhite);
    EXPECT_EQ(gradient->bottomColor, kBlack);
    EXPECT_EQ(gradient->center, 0.5f);
    const char* bad[] = {
        R"({"type": "TextGradient", "settings": {"center": "middle"}})",
        R"({"type": "TextGradient", "settings": {"topColor": [1, 0]}})",
        R"({"type": "TextSpacing", "settings": {"_textSpacing": true}})",
        R"({"type": "TextExtend", "settings": {"LocalStringKey": 3}})",
    };
    for (const char* component : bad) {
        std::string json =
            std::string(R"({"root": {"name": "B", "components": [)") + component + "]}}";
        EXPECT_THROW(engine::Instantiate(*engine::ObjectTemplate::FromJson("bad", json)),
                     engine::FormatError)
            << component;
    }
}

}  // namespace
