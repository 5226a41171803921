#include "ui/link_image_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text.h"
#include "lua/state.h"
#include "tests/ui/link_text_fixture.h"
#include "ui/ui_image_anima.h"

namespace {

using engine::Image;
using engine::Rect;
using engine::Vector2;
using Tessel::LinkImageText;

std::string Describe(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
           ", " + std::to_string(r.height) + ")";
}

bool Same(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class LinkText : public tessel_test::LinkTextTest {
  protected:
    LinkText() {
        m_lua.OpenLibs();
        m_lua.Run(R"lua(
            clicks = {}
            function OnLink(name) clicks[#clicks + 1] = name end
        )lua",
                  "links");
    }
    ~LinkText() override { m_lua.Close(); }

    // The centre of an image in the widget's space.
    static Vector2 CentreOf(const LinkImageText& widget, const Image& image) {
        return widget.GetTransform().InverseTransformPoint(image.GetTransform().Position()).XY();
    }
    static void ExpectBoxes(const LinkImageText::HrefInfo& info, const std::vector<Rect>& boxes) {
        ASSERT_EQ(info.boxes.size(), boxes.size()) << info.name;
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(Same(info.boxes[i], boxes[i]))
                << info.name << " box " << i << ": " << Describe(info.boxes[i]) << " instead of "
                << Describe(boxes[i]);
        }
    }
    // A real tap through the input router at a point of the widget's space.
    void Tap(const LinkImageText& widget, Vector2 local) {
        engine::PointerInput::Current().Tap(OnScreen(widget, local));
        Step();
    }
    std::vector<std::string> Clicks() {
        std::vector<std::string> names;
        m_lua.Run("n = #clicks", "count");
        int count = m_lua.GetGlobal("n").As<int>();
        for (int i = 1; i <= count; ++i) {
            m_lua.Run("c = clicks[" + std::to_string(i) + "]", "click");
            names.push_back(m_lua.GetGlobal("c").As<std::string>());
        }
        m_lua.Run("clicks = {}", "reset");
        return names;
    }

    lua::State m_lua;
};

TEST_F(LinkText, GetImageTextTurnsBracketedAsciiNamesIntoQuadTags) {
    struct Case {
        const char* text;
        int size;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{
             {"[smile] hi", 24, "<quad name=smile size=24 width=1 /> hi"},
             {"[a_b] [] [笑] [a b]", 24, "[a_b] [] [笑] [a b]"},
             {"x[Ok9]y[ok9]", 30,
              "x<quad name=Ok9 size=30 width=1 />y<quad name=ok9 size=30 width=1 />"},
             // A name that occurs twice is replaced everywhere by its first match.
             {"[wink][wink]", 12,
              "<quad name=wink size=12 width=1 /><quad name=wink size=12 width=1 />"},
             {"[[x]]", 8, "[<quad name=x size=8 width=1 />]"},
             {"", 24, ""},
         }) {
        EXPECT_EQ(LinkImageText::GetImageText(c.text, c.size), c.expected) << c.text;
    }
}

TEST_F(LinkText, LinksBecomeGreenTextWithVertexRangesCountedInCodePoints) {
    struct Case {
        const char* text;
        const char* output;
        std::vector<LinkImageText::HrefInfo> links;
    };
    for (const Case& c : std::vector<Case>{
             {"Take <a href=item_17>Sword</a>!",
              "Take <color=green>Sword</color>!",
              {{4 * 18, 4 * 23 - 1, "item_17", {}}}},
             // Two code points before the link, three bytes each.
             {"中文<a href=x>链接</a>",
              "中文<color=green>链接</color>",
              {{4 * 15, 4 * 17 - 1, "x", {}}}},
             // Malformed bytes count one each, as the layout draws them.
             {"\xE4\xB8<a href=x>t</a>",
              "\xE4\xB8<color=green>t</color>",
              {{4 * 15, 4 * 16 - 1, "x", {}}}},
             // The name runs to the first ">", blank or line break, quotes included.
             {"<a href=\"q\">t</a>", "<color=green>t</color>", {{4 * 13, 4 * 14 - 1, "\"q\"", {}}}},
             {"<a href=a b>t</a>", "<a href=a b>t</a>", {}},
             {"<a href=x>unclosed", "<a href=x>unclosed", {}},
             // The link text ends at the first closing tag, and may span lines.
             {"<a href=x>a</a>b</a>",
              "<color=green>a</color>b</a>",
              {{4 * 13, 4 * 14 - 1, "x", {}}}},
             {"<a href=x>a\nb</a><a href=y></a>",
              "<color=green>a\nb</color><color=green></color>",
              {{4 * 13, 4 * 16 - 1, "x", {}}, {4 * 37, 4 * 37 - 1, "y", {}}}},
             {"plain text", "plain text", {}},
         }) {
        LinkImageText* widget = MakeWidget(c.text);
        EXPECT_EQ(widget->OutputText(), c.output) << c.text;
        ASSERT_EQ(widget->HrefInfos().size(), c.links.size()) << c.text;
        for (size_t i = 0; i < c.links.size(); ++i) {
            const auto& seen = widget->HrefInfos()[i];
            EXPECT_EQ(seen.startIndex, c.links[i].startIndex) << c.text;
            EXPECT_EQ(seen.endIndex, c.links[i].endIndex) << c.text;
            EXPECT_EQ(seen.name, c.links[i].name) << c.text;
        }
        engine::Object::DestroyImmediate(&widget->GetGameObject());
    }
}

TEST_F(LinkText, TheImageCoversThePlaceholderWhichCollapsesToItsUpperLeftCorner) {
    // The placeholder (24 high) raises the line: its baseline lies 24 below the top.
    struct Case {
        const char* text;
        int index;          // of the tag's "<"
        Vector2 upperLeft;  // of the placeholder
        int after;          // the first vertex of the character after the tag
        float afterX;
    };
    for (const Case& c : std::vector<Case>{
             {"ab<quad name=x size=24 width=1 />c", 2, {30, 0}, 4 * 33, 55},
             {"中文<quad name=x size=24 width=1 />c", 2, {48, 0}, 4 * 33, 73},
         }) {
        LinkImageText* widget = MakeWidget(c.text);
        EXPECT_EQ(widget->ImagesVertexIndex(), std::vector<int>{4 * c.index + 3}) << c.text;
        Step();
        for (int k = 4 * c.index; k < 4 * c.index + 4; ++k) {
            EXPECT_TRUE(At(*widget, k).SameBits(c.upperLeft)) << c.text << " vertex " << k;
        }
        // The placeholder's width moved the pen on.
        EXPECT_EQ(At(*widget, c.after).x, c.afterX) << c.text;
        ASSERT_EQ(widget->PooledImages().size(), 1u);
        Image* image = widget->PooledImages()[0];
        EXPECT_TRUE(image->Enabled());
        EXPECT_TRUE(image->GetRectTransform()->SizeDelta().SameBits({24, 24}));
        EXPECT_TRUE(CentreOf(*widget, *image).SameBits(c.upperLeft + Vector2{12, -12})) << c.text;
        EXPECT_EQ(&image->GetTransform().Parent()->GetGameObject(), &widget->GetGameObject());
        // Without a resource manager nothing is loaded and nothing animates.
        EXPECT_EQ(image->GetSprite(), nullptr);
        EXPECT_EQ(image->GetGameObject().GetComponent<Tessel::UIImageAnima>(), nullptr);
        engine::Object::DestroyImmediate(&widget->GetGameObject());
    }
}

TEST_F(LinkText, ImagesFollowTheirPlaceholderWhenTheTextRewraps) {
    LinkImageText* widget = MakeWidget("aaaa <quad name=x size=24 width=1 />");
    Step();
    Image* image = widget->PooledImages().at(0);
    const Vector2 first = At(*widget, 4 * 5);
    EXPECT_GT(first.x, 60);
    EXPECT_EQ(first.y, 0);
    EXPECT_TRUE(CentreOf(*widget, *image).SameBits(first + Vector2{12, -12}));
    // Too narrow for the image after the word: it moves to the start of the second line, whose
    // top lies 28 below the first one's.
    widget->GetRectTransform()->SetSizeDelta({80, 100});
    Step();
    EXPECT_TRUE(At(*widget, 4 * 5).SameBits({0, -28}));
    EXPECT_TRUE(CentreOf(*widget, *image).SameBits({0 + 12, -28 - 12}));
}

TEST_F(LinkText, ThreeTagsAfterFiveReuseTheFirstThreeImagesAndDisableTheRest) {
    std::string five;
    for (int i = 0; i < 5; ++i) {
        five += "a<quad name=x" + std::to_string(i) + " size=20 width=1 />";
    }
    LinkImageText* widget = MakeWidget(five);
    Step();
    const std::vector<Image*> pool = widget->PooledImages();
    ASSERT_EQ(pool.size(), 5u);
    EXPECT_EQ(widget->GetTransform().ChildCount(), 5);

    widget->SetText(
        "<quad name=y size=16 width=1 />bb<quad name=y size=16 width=1 />c"
        "<quad name=z size=16 width=1 />");
    EXPECT_EQ(widget->ImagesVertexIndex(), (std::vector<int>{3, 4 * 33 + 3, 4 * 65 + 3}));
    Step();
    EXPECT_EQ(widget->PooledImages(), pool);
    EXPECT_EQ(widget->GetTransform().ChildCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pool[static_cast<size_t>(i)]->Enabled(), i < 3) << "image " << i;
    }
    for (int i = 0; i < 3; ++i) {
        const int v = widget->ImagesVertexIndex()[static_cast<size_t>(i)];
        // The placeholder collapsed onto its upper-left corner; the image stands on its lower
        // edge (the line's baseline, 16 below that corner) 8 + 8 up.
        Vector2 upperLeft = At(*widget, v);
        EXPECT_TRUE(
            pool[static_cast<size_t>(i)]->GetRectTransform()->SizeDelta().SameBits({16, 16}));
        EXPECT_TRUE(CentreOf(*widget, *pool[static_cast<size_t>(i)])
                        .SameBits(upperLeft + Vector2{8, -16 + 12}))
            << "image " << i;
    }

    // Plain text: nothing to rewrite, every image off, none destroyed.
    widget->SetText("plain");
    EXPECT_EQ(widget->OutputText(), "plain");
    EXPECT_TRUE(widget->HrefInfos().empty());
    for (Image* image : pool) {
        EXPECT_FALSE(image->Enabled());
    }
    EXPECT_EQ(widget->PooledImages(), pool);
}

TEST_F(LinkText, QuadTagsTheLayoutShowsAsTypedGetNoImage) {
    for (const char* text : {
             "<quad name=a size=50% width=1 />",
             "<quad name=a size=0 width=1 />",
             "<quad name=a size=200000 width=1 />",
             "<quad name=a b size=24 width=1 />",
             "<quad name=a size=24 width=0 />",
         }) {
        LinkImageText* widget = MakeWidget(text);
        EXPECT_TRUE(widget->ImagesVertexIndex().empty()) << text;
        EXPECT_TRUE(widget->PooledImages().empty()) << text;
        Step();
        // The "<" is a glyph, not a collapsed placeholder.
        EXPECT_GT(At(*widget, 1).x, At(*widget, 0).x) << text;
        engine::Object::DestroyImmediate(&widget->GetGameObject());
    }
    // Nor does any tag of a text without markup; an image it had is switched off.
    LinkImageText* plain = MakeWidget("<quad name=a size=24 width=1 />");
    ASSERT_EQ(plain->PooledImages().size(), 1u);
    plain->SetRichText(false);
    EXPECT_TRUE(plain->ImagesVertexIndex().empty());
    EXPECT_FALSE(plain->PooledImages()[0]->Enabled());
}

TEST_F(LinkText, HostileTextsKeepEveryIndexOnItsCharacter) {
    std::string many;
    for (int i = 0; i < 300; ++i) {
        many += "<a href=x" + std::to_string(i) + ">";
    }
    many += "deep</a>";
    for (const std::string& text : std::vector<std::string>{
             "<a href=",
             "<a href=>x</a>",
             "<a href=x></a><a href=y>\n</a>",
             "<a href=x><a href=y>z</a></a>",
             "\xff\xfe<a href=x>\xc3(</a>\xe4\xb8<quad name=a size=20 width=1 />",
             "<quad name=<quad name=a size=10 width=1 /> size=20 width=1 />",
             "<a href=x>a<quad name=b size=20 width=1 />c</a>",
             "[x]<quad name=[y] size=20 width=1 /><b><a href=z>w</b></a>",
             many,
         }) {
        engine::LogCapture log;
        LinkImageText* widget = MakeWidget(text);
        Step();
        EXPECT_EQ(log.Count(engine::LogType::Exception) + log.Count(engine::LogType::Error), 0u)
            << text;
        const int vertices = static_cast<int>(widget->GetMesh().vertices.size());
        // Fitted to its text, nothing is truncated.
        EXPECT_EQ(vertices, static_cast<int>(4 * engine::DecodeUtf8(widget->OutputText()).size()))
            << text;
        for (const auto& link : widget->HrefInfos()) {
            EXPECT_EQ(link.startIndex % 4, 0) << text;
            EXPECT_LE(link.startIndex, link.endIndex + 1) << text;
            EXPECT_LT(link.endIndex, vertices) << text;
        }
        // Each image index is the lower-left corner of a quad tag's "<", and link ranges start
        // on the link text, right after the colour tag.
        const std::u32string shown = engine::DecodeUtf8(widget->OutputText());
        for (int v : widget->ImagesVertexIndex()) {
            ASSERT_LT(v, vertices) << text;
            EXPECT_EQ(shown.substr(static_cast<size_t>(v / 4), 6), U"<quad ") << text;
        }
        for (const auto& link : widget->HrefInfos()) {
            const auto first = static_cast<size_t>(link.startIndex / 4);
            ASSERT_GE(first, 13u);
            EXPECT_EQ(shown.substr(first - 13, 13), U"<color=green>") << text;
            const auto after = static_cast<size_t>((link.endIndex + 1) / 4);
            EXPECT_EQ(shown.substr(after, 8), U"</color>") << text;
        }
        engine::Object::DestroyImmediate(&widget->GetGameObject());
    }
}

TEST_F(LinkText, SetImageTextShowsTheConvertedText) {
    LinkImageText* widget = MakeWidget("");
    widget->SetImageText("[smile] hi");
    EXPECT_EQ(widget->GetText(), "<quad name=smile size=30 width=1 /> hi");
    EXPECT_EQ(widget->ImagesVertexIndex(), std::vector<int>{3});
}

TEST_F(LinkText, LinkBoxesCoverEachLineOfTheLinkText) {
    LinkImageText* wrapped = MakeWidget("aa <a href=w>bb cc</a>", 10, 290, 70);
    LinkImageText* single = MakeWidget("x<a href=one>W</a>", 10, 200);
    Step();
    // "bb " ends the first line (the space stays on it), "cc" starts the second.
    ASSERT_EQ(wrapped->HrefInfos().size(), 1u);
    ExpectBoxes(wrapped->HrefInfos()[0], {{40, -23, 36, 18}, {1, -51, 24, 13}});
    // One character: its upper-left, upper-right and lower-right corners.
    ASSERT_EQ(single->HrefInfos().size(), 1u);
    EXPECT_EQ(single->HrefInfos()[0].startIndex, 56);
    EXPECT_EQ(single->HrefInfos()[0].endIndex, 59);
    ExpectBoxes(single->HrefInfos()[0], {{14, -23, 23, 18}});
    EXPECT_TRUE(At(*single, 56).SameBits({14, -5}));
    EXPECT_TRUE(At(*single, 58).SameBits({37, -23}));
}

TEST_F(LinkText, LinksPastTheLaidOutLinesHaveNoBoxesAndCannotBeClicked) {
    LinkImageText* widget =
        MakeWidget("<a href=first>aa</a>\nbb <a href=cut>cc\ndd</a>\n<a href=gone>ee</a>");
    widget->SetClickFunc(m_lua.GetFunction("OnLink"));
    // Room for two lines: the third one is truncated with its quads.
    widget->GetRectTransform()->SetSizeDelta({380, 57});
    Step();
    const auto& links = widget->HrefInfos();
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].boxes.size(), 1u);
    // Only "cc" of "cc\ndd" was laid out.
    ASSERT_EQ(links[1].boxes.size(), 1u);
    EXPECT_LT(links[1].boxes[0].width, 30);
    EXPECT_GE(links[2].startIndex, static_cast<int>(widget->GetMesh().vertices.size()));
    EXPECT_TRUE(links[2].boxes.empty());
    // Where "ee" would be.
    Tap(*widget, {10, -70});
    EXPECT_TRUE(Clicks().empty());
    Tap(*widget, {10, -15});
    EXPECT_EQ(Clicks(), std::vector<std::string>{"first"});
}

TEST_F(LinkText, AClickOnEitherLineOfALinkCallsTheScriptThenTheNativeCallback) {
    LinkImageText* widget = MakeWidget("aa <a href=w>bb cc</a>", 10, 290, 70);
    std::vector<std::string> native;
    widget->SetClickFunc(m_lua.GetFunction("OnLink"));
    widget->SetClickFunc([&](const std::string& name) {
        // The script function has run by now.
        m_lua.Run("n = #clicks", "count");
        native.push_back(name + " after " + std::to_string(m_lua.GetGlobal("n").As<int>()));
    });
    Step();
    Tap(*widget, {50, -15});  // "bb", first line
    EXPECT_EQ(Clicks(), std::vector<std::string>{"w"});
    Tap(*widget, {10, -45});  // "cc", second line
    EXPECT_EQ(Clicks(), std::vector<std::string>{"w"});
    EXPECT_EQ(native, (std::vector<std::string>{"w after 1", "w after 1"}));
    // Beside the link text and between the lines: nothing.
    Tap(*widget, {10, -15});
    Tap(*widget, {50, -30});
    EXPECT_TRUE(Clicks().empty());
    EXPECT_EQ(native.size(), 2u);

    // Each overload replaces only its own callback.
    widget->SetClickFunc(std::function<void(const std::string&)>{});
    Tap(*widget, {50, -15});
    EXPECT_EQ(Clicks(), std::vector<std::string>{"w"});
    EXPECT_EQ(native.size(), 2u);
}

TEST_F(LinkText, WhereLinkBoxesOverlapOnlyTheFirstLinkIsReportedOnce) {
    LinkImageText* widget = MakeWidget("<a href=first>aaaa</a>\n<a href=second>bbbb</a>");
    widget->SetLineSpacing(0.3f);
    widget->SetClickFunc(m_lua.GetFunction("OnLink"));
    Step();
    const auto& links = widget->HrefInfos();
    ASSERT_EQ(links.size(), 2u);
    ASSERT_EQ(links[0].boxes.size(), 1u);
    ASSERT_EQ(links[1].boxes.size(), 1u);
    const Rect a = links[0].boxes[0];
    const Rect b = links[1].boxes[0];
    const float left = std::max(a.x, b.x);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y, b.y);
    const float top = std::min(a.y + a.height, b.y + b.height);
    ASSERT_LT(left, right);
    ASSERT_LT(bottom, top);
    Tap(*widget, {(left + right) / 2, (bottom + top) / 2});
    EXPECT_EQ(Clicks(), std::vector<std::string>{"first"});
    // Below the first link's box only the second one is there.
    Tap(*widget, {(left + right) / 2, b.y + 1});
    EXPECT_EQ(Clicks(), std::vector<std::string>{"second"});
}

TEST_F(LinkText, TheHeightFollowsTheTextWithoutTruncatingItsLastLine) {
    LinkImageText* widget = MakeWidget("one <a href=x>two</a>\nthree\nfour");
    // Three lines of 28; the last one's ascent and descent (23 + 6) need one more.
    EXPECT_EQ(widget->TextHeight(), 3 * 28);
    EXPECT_EQ(widget->GetRectTransform()->SizeDelta().y, 3 * 28 + 1);
    EXPECT_EQ(widget->GetRectTransform()->SizeDelta().x, 380);
    Step();
    EXPECT_EQ(widget->GetMesh().vertices.size(),
              4 * engine::DecodeUtf8(widget->OutputText()).size());

    // The width measures the output text: the anchors take no room.
    LinkImageText* link = MakeWidget("<a href=x>Sword</a>");
    engine::Text* plain =
        engine::GameObject::Create("Plain", m_canvas->GetTransform())->AddComponent<engine::Text>();
    plain->GetGameObject().AddComponent<engine::RectTransform>()->SetSizeDelta({380, 100});
    plain->SetFont(m_font);
    plain->SetFontSize(24);
    plain->SetText("Sword");
    EXPECT_GT(link->TextWidth(), 0);
    EXPECT_EQ(link->TextWidth(), plain->PreferredWidth());

    // Narrower, the text wraps; the height follows at the next notification.
    widget->GetRectTransform()->SetSizeDelta({40, widget->GetRectTransform()->SizeDelta().y});
    EXPECT_EQ(widget->GetRectTransform()->SizeDelta().y, 3 * 28 + 1);
    widget->SetVerticesDirty();
    EXPECT_GT(widget->TextHeight(), 3 * 28);
    EXPECT_EQ(widget->GetRectTransform()->SizeDelta().y, widget->TextHeight() + 1);
    EXPECT_EQ(widget->GetRectTransform()->SizeDelta().x, 40);
}

}  // namespace
