#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/font.h"
#include "engine/core/errors.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_generator.h"

namespace {

using engine::CharRole;
using engine::ContentAlignment;
using engine::Font;
using engine::GlyphAtlas;
using engine::MeshVertex;
using engine::TextGenerationSettings;
using engine::TextGenerator;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// DejaVu Sans at 24 pixels, in a 200 x 100 box whose top-left corner is the origin.
class TextGenerators : public ::testing::Test {
  protected:
    TextGenerators() {
        settings.font = font;
        settings.fontSize = 24;
        settings.extents = {200, 100};
        settings.pivot = {0, 1};
    }

    const std::vector<MeshVertex>& Lay(const std::string& text) {
        generator.Populate(text, settings);
        return generator.Vertices();
    }
    // The corners of quad k as (x, y) pairs: upper-left, upper-right, lower-right, lower-left.
    std::vector<float> Quad(int k) const {
        std::vector<float> corners;
        for (int i = 0; i < 4; ++i) {
            const auto& p = generator.Vertices()[static_cast<size_t>(4 * k + i)].position;
            corners.push_back(p.x);
            corners.push_back(p.y);
        }
        return corners;
    }
    bool Collapsed(int k) const {
        std::vector<float> q = Quad(k);
        return q[0] == q[2] && q[2] == q[4] && q[4] == q[6] && q[1] == q[3] && q[3] == q[5] &&
               q[5] == q[7];
    }

    std::shared_ptr<Font> font = Font::OpenFile(kDejaVu);
    GlyphAtlas atlas;
    TextGenerator generator{atlas};
    TextGenerationSettings settings;
};

TEST_F(TextGenerators, DejaVuSansAt24HasTheMetricsTheTablesAssume) {
    engine::FontMetrics metrics = font->Metrics(24);
    EXPECT_EQ(metrics.ascent, 23);
    EXPECT_EQ(metrics.descent, 6);
    EXPECT_EQ(metrics.lineHeight, 28);
    EXPECT_EQ(font->FamilyName(), "DejaVu Sans");
}

TEST_F(TextGenerators, EveryCodePointGetsOneQuadInStringOrderMarkupIncluded) {
    struct Case {
        std::string text;
        int codePoints;
    };
    for (const Case& c : std::vector<Case>{
             {"", 0},
             {"Hi", 2},
             {"a b\nc", 5},
             {"<b>x</b>", 8},
             {"<color=#ff000080>r</color>", 26},
             {"你好 world", 8},
             {"<quad name=smile size=24 width=1 />!", 36},
             {"<b>never closed", 15},
             {"\xff\xfe", 2},  // two malformed bytes, two replacement characters
         }) {
        Lay(c.text);
        EXPECT_EQ(generator.CharacterCount(), c.codePoints) << c.text;
        EXPECT_EQ(generator.LaidOutCount(), c.codePoints) << c.text;
        EXPECT_EQ(generator.Vertices().size(), static_cast<size_t>(4 * c.codePoints)) << c.text;
        EXPECT_EQ(generator.Characters().size(), static_cast<size_t>(c.codePoints)) << c.text;
    }
}

TEST_F(TextGenerators, GlyphQuadsRunUpperLeftUpperRightLowerRightLowerLeftOnTheBaseline) {
    // The first baseline lies one ascent (23) below the top; "H" starts at its bearing of 2,
    // "i" at the advance of "H" (18) plus its own bearing; the space spans its advance (8) at the
    // baseline; "x" follows at 33.
    Lay("Hi x");
    EXPECT_EQ(Quad(0), (std::vector<float>{2, -5, 16, -5, 16, -23, 2, -23}));
    EXPECT_EQ(Quad(1), (std::vector<float>{20, -5, 23, -5, 23, -23, 20, -23}));
    EXPECT_EQ(Quad(2), (std::vector<float>{25, -23, 33, -23, 33, -23, 25, -23}));
    EXPECT_EQ(Quad(3), (std::vector<float>{33, -10, 47, -10, 47, -23, 33, -23}));
    // Texture coordinates cover the glyph's texels, upright.
    const auto& v = generator.Vertices();
    EXPECT_LT(v[0].uv0.x, v[1].uv0.x);
    EXPECT_GT(v[0].uv0.y, v[3].uv0.y);
    float texelsWide = (v[1].uv0.x - v[0].uv0.x) * static_cast<float>(atlas.Texture()->Width());
    EXPECT_FLOAT_EQ(texelsWide, 14);
    EXPECT_EQ(generator.Lines().size(), 1u);
    EXPECT_EQ(generator.Lines()[0].width, 47);
}

TEST_F(TextGenerators, TagCharactersCollapseAndTheQuadTagsPlaceholderSitsOnItsLessThanSign) {
    // "a" (advance 15), then a placeholder of 30 x 60 units at the pen on the baseline.
    Lay("a<quad name=smile size=30 width=2 />b");
    int placeholder = 1;
    // The line grew to hold the placeholder: its baseline is 30 below the top.
    EXPECT_EQ(Quad(placeholder), (std::vector<float>{15, 0, 75, 0, 75, -30, 15, -30}));
    // The placeholder's lower-left corner is vertex 4 x (index of "<") + 3.
    EXPECT_EQ(generator.Vertices()[4 * 1 + 3].position.x, 15);
    for (int k = 2; k < 36; ++k) {
        EXPECT_TRUE(Collapsed(k)) << k;
        EXPECT_EQ(Quad(k)[0], 75) << k;
    }
    EXPECT_EQ(Quad(36)[6], 75 + 2);  // "b", past the placeholder, at its bearing of 2

    Lay("<b>x</b>");
    for (int k : {0, 1, 2, 4, 5, 6, 7}) {
        EXPECT_TRUE(Collapsed(k)) << k;
    }
    EXPECT_FALSE(Collapsed(3));
}

TEST_F(TextGenerators, LinesWrapAtSpacesBetweenIdeographsAndInsideWordsTooLongForALine) {
    struct Case {
        std::string text;
        float width;
        std::vector<int> firstChars;  // of each line
    };
    // DejaVu at 24: "a" advances 15, a space 8; CJK ideographs (from the fallback) 24.
    for (const Case& c : std::vector<Case>{
             {"aaa bbb ccc", 120, {0, 8}},  // "aaa bbb " fits 113; the space stays above
             {"aaa bbb ccc", 80, {0, 4, 8}},
             {"aaa\nbbb", 200, {0, 4}},         // the line break ends its line
             {"你好世界", 60, {0, 2}},          // breaks between ideographs
             {"ab你好", 60, {0, 3}},            // and between a word and an ideograph
             {"aaaaaaaaaa", 50, {0, 3, 6, 9}},  // a word wider than the line is cut
             {"aa <b>bb</b>", 40, {0, 3}},      // markup moves with the word it opens
         }) {
        settings.extents = {c.width, 500};
        Lay(c.text);
        std::vector<int> firsts;
        for (const engine::TextLine& line : generator.Lines()) {
            firsts.push_back(line.firstChar);
            // Every line starts at the left edge.
            int first = line.firstChar;
            EXPECT_LT(generator.Characters()[static_cast<size_t>(first)].cursor.x, 1) << c.text;
        }
        EXPECT_EQ(firsts, c.firstChars) << c.text << " in " << c.width;
    }
    // Without wrapping only line breaks end lines.
    settings.extents.x = 40;
    settings.horizontalOverflow = engine::HorizontalOverflow::Overflow;
    Lay("aaa bbb\nccc");
    EXPECT_EQ(generator.Lines().size(), 2u);
}

TEST_F(TextGenerators, TruncationLeavesOutLinesThatDoNotFitWithTheirQuads) {
    settings.extents = {40, 70};  // room for two lines of 28 and the third one's 23 + 6 no more
    Lay("aa bb cc");
    ASSERT_EQ(generator.Lines().size(), 2u);
    EXPECT_EQ(generator.CharacterCount(), 8);
    EXPECT_EQ(generator.LaidOutCount(), 6);
    EXPECT_EQ(generator.Vertices().size(), 24u);

    settings.verticalOverflow = engine::VerticalOverflow::Overflow;
    Lay("aa bb cc");
    EXPECT_EQ(generator.LaidOutCount(), 8);
    EXPECT_EQ(generator.Lines().size(), 3u);

    settings.verticalOverflow = engine::VerticalOverflow::Truncate;
    settings.extents.y = 20;  // not even one line
    Lay("aa");
    EXPECT_TRUE(generator.Vertices().empty());
}

TEST_F(TextGenerators, AlignmentAndPivotPlaceTheBlockInTheBox) {
    struct Case {
        ContentAlignment alignment;
        engine::Vector2 pivot;
        float x, baseline;  // of the pen at "H"
    };
    // "Hi" is 25 wide, one line of 28 whose baseline lies 23 below its top.
    for (const Case& c : std::vector<Case>{
             {ContentAlignment::TopLeft, {0, 1}, 0, -23},
             {ContentAlignment::TopRight, {0, 1}, 175, -23},
             {ContentAlignment::Center, {0, 1}, 88, -59},        // (100 - 28) / 2 below the top
             {ContentAlignment::BottomLeft, {0, 1}, 0, -95},     // the line's bottom on the box's
             {ContentAlignment::Center, {0.5f, 0.5f}, -12, -9},  // the box centred on the origin
         }) {
        settings.alignment = c.alignment;
        settings.pivot = c.pivot;
        Lay("Hi");
        EXPECT_EQ(generator.Characters()[0].cursor.x, c.x) << static_cast<int>(c.alignment);
        EXPECT_EQ(generator.Characters()[0].cursor.y, c.baseline) << static_cast<int>(c.alignment);
    }
}

TEST_F(TextGenerators, PreferredSizesMeasureWithoutWrappingAndWithoutTruncating) {
    settings.extents = {40, 10};
    EXPECT_EQ(generator.PreferredWidth("Hi", settings), 25);
    // The longest line; trailing spaces and markup take no room.
    EXPECT_EQ(generator.PreferredWidth("aa  \n<b></b>aaa", settings), 45);
    EXPECT_EQ(generator.PreferredHeight("Hi", settings), 28);
    // Wrapped at 40 into three lines, none truncated although the box is 10 high.
    EXPECT_EQ(generator.PreferredHeight("aa bb cc", settings), 3 * 28);
    settings.lineSpacing = 1.5f;
    EXPECT_EQ(generator.PreferredHeight("aa bb cc", settings), 3 * 42);
    // At two pixels per unit everything the generator reports is in pixels.
    settings.lineSpacing = 1;
    settings.scaleFactor = 2;
    settings.extents = {200, 100};
    EXPECT_EQ(generator.PreferredHeight("Hi", settings), font->Metrics(48).lineHeight);
}

TEST_F(TextGenerators, TheFittingHeightIsTheLeastHeightThatTruncatesNothing) {
    struct Case {
        const char* text;
        float lineSpacing;
        float fitting;
    };
    // Wrapped at 40: the last line's top, then its ascent and descent, 23 + 6, whatever the
    // line height (28 times the spacing).
    for (const Case& c : std::vector<Case>{{"Hi", 1, 29},
                                           {"aa bb cc", 1, 2 * 28 + 29},
                                           {"aa bb cc", 0.5f, 2 * 14 + 29},
                                           {"aa bb cc", 2, 2 * 56 + 29}}) {
        settings.extents = {40, 0};
        settings.lineSpacing = c.lineSpacing;
        const float fitting = generator.FittingHeight(c.text, settings);
        EXPECT_EQ(fitting, c.fitting) << c.text << " " << c.lineSpacing;
        settings.extents.y = fitting;
        Lay(c.text);
        EXPECT_EQ(generator.LaidOutCount(), generator.CharacterCount()) << c.text;
        settings.extents.y = fitting - 0.5f;
        Lay(c.text);
        EXPECT_LT(generator.LaidOutCount(), generator.CharacterCount()) << c.text;
    }
}

TEST_F(TextGenerators, SizeTagsRaiseTheirLineAndBoldWidens) {
    Lay("a<size=48>a</size>");
    // The line takes the larger size's ascent; both glyphs share its baseline.
    float baseline = generator.Characters()[0].cursor.y;
    EXPECT_EQ(baseline, -font->Metrics(48).ascent);
    EXPECT_EQ(generator.Characters()[10].cursor.y, baseline);
    float plain = generator.PreferredWidth("a", settings);
    float bold = generator.PreferredWidth("<b>a</b>", settings);
    EXPECT_GT(bold, plain);
    EXPECT_GT(generator.PreferredWidth("<size=48>a</size>", settings), 1.9f * plain);
}

TEST(RichTextMarkup, TagsStyleWhatTheyEncloseAndBrokenOnesAreText) {
    engine::TextStyleBase base{20, {0, 0, 0, 255}, false, false};
    struct Case {
        std::string text;
        std::string roles;  // G glyph, M markup, Q placeholder
    };
    for (const Case& c : std::vector<Case>{
             {"<b>a</b>", "MMMGMMMM"},
             {"<b>a", "GGGG"},          // never closed
             {"a</b>", "GGGGG"},        // never opened
             {"<u>a</u>", "GGGGGGGG"},  // not a tag this text knows
             {"<size=x>a</size>", std::string(16, 'G')},
             {"<color=nope>a</color>", std::string(21, 'G')},
             {"<b><i>a</b></i>", "MMMMMMGMMMMMMMM"},  // pairs match by name
             {"<quad size=9/>", "QMMMMMMMMMMMMM"},
             {"<quad name=x/>", std::string(14, 'G')},  // a quad needs a size
             {"a<b", "GGG"},
         }) {
        auto styled = engine::StyleText(engine::DecodeUtf8(c.text), base, true);
        std::string roles;
        for (const auto& s : styled) {
            roles += s.role == CharRole::Glyph ? 'G' : s.role == CharRole::Markup ? 'M' : 'Q';
        }
        EXPECT_EQ(roles, c.roles) << c.text;
        auto plain = engine::StyleText(engine::DecodeUtf8(c.text), base, false);
        for (const auto& s : plain) {
            EXPECT_EQ(s.role, CharRole::Glyph) << c.text;
        }
    }

    auto styled = engine::StyleText(
        engine::DecodeUtf8("<color=red>r<size=30>s</size><color=#00ff0080>g</color></color>k"),
        base, true);
    auto at = [&](char32_t c) {
        for (const auto& s : styled) {
            if (s.codePoint == c && s.role == CharRole::Glyph) {
                return s;
            }
        }
        return engine::StyledChar{};
    };
    EXPECT_EQ(at(U'r').color, (engine::Color32{255, 0, 0, 255}));
    EXPECT_EQ(at(U'r').size, 20);
    EXPECT_EQ(at(U's').size, 30);
    EXPECT_EQ(at(U's').color, (engine::Color32{255, 0, 0, 255}));
    EXPECT_EQ(at(U'g').color, (engine::Color32{0, 255, 0, 128}));
    EXPECT_EQ(at(U'k').color, (engine::Color32{0, 0, 0, 255}));
    EXPECT_EQ(at(U'k').size, 20);
}

TEST(RichTextMarkup, ColoursReadByNameAndHex) {
    EXPECT_EQ(engine::ParseTextColor("green"), (engine::Color32{0, 128, 0, 255}));
    EXPECT_EQ(engine::ParseTextColor("#A0b1C2"), (engine::Color32{160, 177, 194, 255}));
    EXPECT_EQ(engine::ParseTextColor("#a0b1c233"), (engine::Color32{160, 177, 194, 51}));
    for (const char* bad : {"", "#", "#12345", "#1234567", "#gg0000", "Red", "#12 456"}) {
        EXPECT_FALSE(engine::ParseTextColor(bad)) << bad;
    }
}

TEST(Fonts, BytesThatAreNoFontAreRefusedWithTheirName) {
    try {
        Font font("broken", "this is no font at all");
        FAIL() << "a text opened as a font";
    } catch (const engine::FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("broken"), std::string::npos) << error.what();
    }
    EXPECT_THROW(Font::OpenFile("/nonexistent/font.ttf"), engine::IoError);
}

TEST(GlyphAtlases, GrowingMovesGlyphsWithTheirTexelsAndRaisesTheRevision) {
    auto font = Font::OpenFile(kDejaVu);
    GlyphAtlas atlas;
    const engine::AtlasGlyph first = atlas.Glyph(font.get(), U'@', 40, engine::FontStyle::Normal);
    auto texels = [&](const engine::AtlasGlyph& glyph) {
        std::vector<std::uint8_t> alpha;
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                alpha.push_back(atlas.Texture()->GetPixel(glyph.x + x, glyph.y + y).a);
            }
        }
        return alpha;
    };
    std::vector<std::uint8_t> before = texels(first);
    std::uint64_t revision = atlas.Revision();
    for (char32_t c = U'A'; c <= U'z'; ++c) {
        atlas.Glyph(font.get(), c, 60, engine::FontStyle::Bold);
    }
    EXPECT_GT(atlas.Texture()->Width(), GlyphAtlas::kInitialSize);
    EXPECT_GT(atlas.Revision(), revision);
    const engine::AtlasGlyph& moved = atlas.Glyph(font.get(), U'@', 40, engine::FontStyle::Normal);
    EXPECT_EQ(texels(moved), before);
    // The empty texel stays empty.
    engine::Vector2 empty = atlas.EmptyUv();
    EXPECT_EQ(
        atlas.Texture()
            ->GetPixel(static_cast<int>(empty.x * static_cast<float>(atlas.Texture()->Width())), 0)
            .a,
        0);
}

}  // namespace
