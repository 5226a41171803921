/*
 * Checks that Lua scripts and JSON templates can set up and drive LinkImageText and UIImageAnima.
 * The fixture prepares a canvas for each test; scripts find objects on it by name, and C++ reads
 * the same components back. The link test steps a frame after setting the text, so that the boxes
 * it clicks belong to the laid-out text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/font.h"
#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "frame/facade.h"
#include "resources/shell_components.h"
#include "tests/script/lua_checks_fixture.h"
#include "tests/ui/link_text_fixture.h"
#include "ui/link_image_text.h"
#include "ui/ui_image_anima.h"

namespace {

using engine::GameObject;
using Tessel::LinkImageText;
using Tessel::UIImageAnima;

// Scripts drive a widget made by a script on a 400 x 300 overlay canvas.
class LinkTextScripts : public tessel_test::LuaChecksTest {
  protected:
    // Member initialisers run first, so the font is open before this body starts. Component types
    // are registered after the facade reset and before a script or template names them.
    LinkTextScripts() : LuaChecksTest("link_text") {
        Tessel::AppFacade::Reset();
        Tessel::RegisterShellComponents();
        engine::Screen::SetResolution(400, 300);
        m_canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }
    ~LinkTextScripts() override { Tessel::AppFacade::Reset(); }

    std::shared_ptr<engine::Font> m_font = engine::Font::OpenFile(tessel_test::kDejaVuSans);
    engine::Canvas* m_canvas = nullptr;
};

TEST_F(LinkTextScripts, ScriptsConvertEmotionsSetLinksAndHandleClicks) {
    LinkImageText* widget = tessel_test::MakeLinkWidget(*m_canvas, m_font, "");
    // SetImageText writes size 30 although the font size here is 24. The fitted height is the
    // font's ascent of 23 plus its descent of 6, so 29, one more than the line height of 28. The
    // variables widget and clicked stay global because the later chunk uses them.
    Lua(R"lua(
        check(LinkImageText.GetImageText("[smile] hi", 24) == "<quad name=smile size=24 width=1 /> hi",
              "emotion names become quad tags")
        check(LinkImageText.GetImageText("[a_b]", 24) == "[a_b]", "only letters and digits")
        widget = GameObject.Find("LinkText"):GetComponent("LinkImageText")
        check(widget ~= nil, "the widget is found by its class name")
        widget:SetImageText("[ok]")
        check(widget.text == "<quad name=ok size=30 width=1 />", "SetImageText shows the conversion")
        widget:SetEmotionPath("Art/Emoji/")
        widget.text = "Take <a href=item_17>Sword</a>"
        widget:SetVerticesDirty()
        check(widget.TextHeight == 28, "one line of 28")
        check(widget.transform.sizeDelta.y == 29, "fitted to the line with its descent")
        check(widget.TextWidth > 60 and widget.TextWidth < 150, "the width of the shown text")
        check(errorOf(function() widget.TextHeight = 3 end) ~= "", "TextHeight is read-only")
        clicked = {}
        widget:SetClickFunc(function(name) clicked[#clicked + 1] = name end)
    )lua");
    EXPECT_EQ(widget->MotionPath(), "Art/Emoji/");
    Step();
    ASSERT_EQ(widget->HrefInfos().size(), 1u);
    const engine::Rect box = widget->HrefInfos()[0].boxes.at(0);
    // A box's x and y are its lower-left corner, so adding 5 to both lands inside the link. The
    // script later clicks 40 higher, 45 above the lower edge and so beyond a line of 28.
    const engine::Vector2 inside = tessel_test::OnScreenOf(*widget, {box.x + 5, box.y + 5});
    m_lua.Run("px, py = " + std::to_string(inside.x) + ", " + std::to_string(inside.y), "point");
    Lua(R"lua(
        local event = PointerEvent.New()
        event.position = Vector2(px, py)
        widget:OnPointerClick(event)
        check(#clicked == 1 and clicked[1] == "item_17", "the link's name reaches the script")
        event.position = Vector2(px, py + 40)
        widget:OnPointerClick(event)
        check(#clicked == 1, "a click beside the link does nothing")
        widget:AutoSetHeight()
        check(widget.transform.sizeDelta.y == 29, "AutoSetHeight keeps the fitted height")
    )lua");
}

TEST_F(LinkTextScripts, ScriptsSetTheFrameAnimation) {
    GameObject* icon = GameObject::Create("Icon", m_canvas->GetTransform());
    icon->AddComponent<engine::RectTransform>();
    icon->AddComponent<engine::Image>();
    Lua(R"lua(
        local anima = GameObject.Find("Icon"):AddComponent("UIImageAnima")
        check(anima.m_fps == 5 and anima.m_loop == true, "defaults")
        check(anima.m_spriteList.Length == 0, "no frames")
        anima.m_fps = 12
        anima.m_loop = false
        -- Without a resource manager nothing loads.
        anima:InitSpriteList("Art/UI/Atlas/emotion/", {"smile", "wink"})
        check(anima.m_spriteList.Length == 0, "nothing loaded")
    )lua");
    // The component exists only once the script has added it. Reading 12 and false here shows that
    // the script's assignments reached the C++ fields.
    auto* anima = icon->GetComponent<UIImageAnima>();
    ASSERT_NE(anima, nullptr);
    EXPECT_EQ(anima->m_fps, 12);
    EXPECT_FALSE(anima->m_loop);
}

// The frame settings differ from the defaults 5 and true, so one that was not applied fails its
// check. The null in m_spriteList counts as an entry: the list has size 1, not 0.
constexpr const char* kTemplate = R"({"root": {"name": "Chat", "components": [
    {"type": "RectTransform", "settings": {"sizeDelta": [300, 50]}},
    {"type": "LinkImageText", "settings": {"text": "a<quad name=x size=20 width=1 />b<quad name=y size=20 width=1 />",
     "fontSize": 24, "m_motionPath": "Art/Emoji/"}}],
  "children": [{"name": "Icon", "components": [
    {"type": "RectTransform"}, {"type": "Image"},
    {"type": "UIImageAnima", "settings": {"m_fps": 8, "m_loop": false, "m_spriteList": [null]}}]}]}})";

TEST_F(LinkTextScripts, TemplatesCarryTheSettingsAndCopiesReuseTheirImages) {
    auto layout = engine::ObjectTemplate::FromJson("chat", kTemplate);
    GameObject* chat = engine::Instantiate(*layout, &m_canvas->GetTransform());
    ASSERT_NE(chat, nullptr);
    auto* widget = chat->GetComponent<LinkImageText>();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->MotionPath(), "Art/Emoji/");
    EXPECT_EQ(widget->FontSize(), 24);
    auto* anima = chat->GetTransform().Find("Icon")->GetGameObject().GetComponent<UIImageAnima>();
    ASSERT_NE(anima, nullptr);
    EXPECT_EQ(anima->m_fps, 8);
    EXPECT_FALSE(anima->m_loop);
    EXPECT_EQ(anima->m_spriteList.size(), 1u);
    // The template's image serves the first tag; one more was made for the second.
    EXPECT_EQ(chat->GetTransform().ChildCount(), 2);
    // No frame has been stepped yet, so both images were pooled during Instantiate itself.
    EXPECT_EQ(widget->PooledImages().size(), 2u);

    // A copy of the live widget brings its two images along and makes no more.
    GameObject* copy = engine::Instantiate(*chat);
    Step();
    EXPECT_EQ(copy->GetTransform().ChildCount(), 2);
    EXPECT_EQ(copy->GetComponent<LinkImageText>()->MotionPath(), "Art/Emoji/");
    // The copy's pool must point at its own children; pointers to the original's images would let
    // one widget change the other's.
    for (engine::Image* image : copy->GetComponent<LinkImageText>()->PooledImages()) {
        EXPECT_TRUE(image->GetTransform().Parent() == &copy->GetTransform());
    }

    // A number in place of the sprite list gets through FromJson and is rejected only by
    // Instantiate, which is where the throw is expected.
    auto bad = engine::ObjectTemplate::FromJson(
        "bad", R"({"root": {"components": [{"type": "RectTransform"},
                   {"type": "UIImageAnima", "settings": {"m_spriteList": 3}}]}})");
    EXPECT_THROW(engine::Instantiate(*bad), engine::FormatError);
}

}  // namespace
