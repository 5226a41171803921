// The typewriter on the manual clock, from C++ and from Lua.
#include "ui/font_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "resources/shell_components.h"
#include "tests/script/lua_checks_fixture.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::Text;
using Tessel::FontStatus;

class Typewriter : public tessel_test::EngineTest {
  protected:
    Typewriter() {
        GameObject* object = GameObject::Create("Dialog");
        text = object->AddComponent<Text>();
        text->SetText("before");
        typewriter = object->AddComponent<FontStatus>();
    }

    // What the text shows after each of `frames` frames of `dt` seconds.
    std::vector<std::string> Frames(int frames, double dt) {
        std::vector<std::string> shown;
        for (int i = 0; i < frames; ++i) {
            Step(dt);
            shown.push_back(text->GetText());
        }
        return shown;
    }

    Text* text = nullptr;
    FontStatus* typewriter = nullptr;
};

TEST_F(Typewriter, ShowsOneCharacterPerFrameAtFifteenAndEverySecondFrameAtThirty) {
    typewriter->SetData("ab你");
    EXPECT_EQ(text->GetText(), "");
    EXPECT_TRUE(typewriter->GetUpdateStatus());
    // A whole code point at a time; the frame after the last character ends the typing.
    EXPECT_EQ(Frames(3, 1.0 / 15), (std::vector<std::string>{"a", "ab", "ab你"}));
    EXPECT_TRUE(typewriter->GetUpdateStatus());
    Step(1.0 / 15);
    EXPECT_FALSE(typewriter->GetUpdateStatus());

    // At 30 frames a second the timer reaches 0.05 on every second frame and starts again from
    // 0, so the time left over is never carried.
    typewriter->SetData("abc");
    EXPECT_EQ(Frames(6, 1.0 / 30), (std::vector<std::string>{"", "a", "a", "ab", "ab", "abc"}));
    // A long frame still shows one character only.
    typewriter->SetData("xyz");
    EXPECT_EQ(Frames(2, 0.3), (std::vector<std::string>{"x", "xy"}));
}

TEST_F(Typewriter, TheTimerCarriesOverANewString) {
    typewriter->SetData("abc");
    Step(1.0 / 30);  // the timer stands at a thirtieth
    EXPECT_EQ(text->GetText(), "");
    typewriter->SetData("xy");
    EXPECT_EQ(Frames(1, 1.0 / 30), (std::vector<std::string>{"x"}));
}

TEST_F(Typewriter, AnEmptyStringEndsOnTheNextFrameShowingNothing) {
    typewriter->SetData("");
    EXPECT_EQ(text->GetText(), "");
    EXPECT_TRUE(typewriter->GetUpdateStatus());
    Step(1.0 / 15);
    EXPECT_FALSE(typewriter->GetUpdateStatus());
    EXPECT_EQ(text->GetText(), "");
}

TEST_F(Typewriter, StoppingShowsEverythingAtOnce) {
    // Before any string there is nothing to show: the text is left alone.
    typewriter->OnClickStop();
    EXPECT_EQ(text->GetText(), "before");
    EXPECT_FALSE(typewriter->GetUpdateStatus());

    typewriter->SetData("<b>Hello</b>");
    Frames(2, 1.0 / 15);
    EXPECT_EQ(text->GetText(), "<b");
    typewriter->OnClickStop();
    EXPECT_FALSE(typewriter->GetUpdateStatus());
    EXPECT_EQ(text->GetText(), "<b>Hello</b>");
    Frames(3, 1.0 / 15);
    EXPECT_EQ(text->GetText(), "<b>Hello</b>");
}

TEST_F(Typewriter, WithoutATextNothingStartsAndALostTextEndsTheTyping) {
    auto* alone = GameObject::Create("Alone")->AddComponent<FontStatus>();
    EXPECT_THROW(alone->SetData("abc"), engine::MissingReferenceError);
    EXPECT_FALSE(alone->GetUpdateStatus());

    // A text set beforehand is typed into, wherever it is.
    alone->text = text;
    alone->SetData("abc");
    Step(1.0 / 15);
    EXPECT_EQ(text->GetText(), "a");
    engine::Object::DestroyImmediate(text);
    Step(1.0 / 15);
    EXPECT_FALSE(alone->GetUpdateStatus());
    EXPECT_NO_THROW(alone->OnClickStop());
}

class TypewriterScripts : public tessel_test::LuaChecksTest {
  protected:
    TypewriterScripts() : LuaChecksTest("typewriter") { Tessel::RegisterShellComponents(); }
};

TEST_F(TypewriterScripts, AScriptTypesStopsAndAsks) {
    Lua(R"lua(
        local object = GameObject.New("Dialog")
        text = object:AddComponent("Text")
        typewriter = object:AddComponent("FontStatus")
        check(object:GetComponent("FontStatus") == typewriter, "found by name")
        check(not typewriter:GetUpdateStatus(), "idle at first")
        typewriter:SetData("hey")
        check(typewriter:GetUpdateStatus() and text.text == "", "typing into an empty text")
    )lua");
    Step(1.0 / 15);
    Step(1.0 / 15);
    Lua(R"lua(
        check(text.text == "he", "two characters in two frames: " .. text.text)
        typewriter:OnClickStop()
        check(not typewriter:GetUpdateStatus() and text.text == "hey", "all shown when stopped")
        check(errorOf(function() typewriter:SetData(nil) end):find("string expected"),
              "a string is wanted")
        check(text.text == "hey", "a refused call changes nothing")
        local alone = GameObject.New("Alone"):AddComponent("FontStatus")
        check(errorOf(function() alone:SetData("x") end):find("no Text component"),
              "no text to type into")
    )lua");
}

}  // namespace
