/*
 * Drives a row of tab buttons through real taps, direct calls and Lua, and checks which child of
 * each tab is left active. Build assembles the bar while it is inactive and then activates it, at
 * which point TabComponent lists the buttons and adds its click listeners. A tap travels from the
 * button's onClick to the highlight, and from there to the functions scripts have added, so a
 * highlight that fails also keeps the scripts from being called. The tests share the canvas and
 * Lua state of their fixture, and rely on both children of a tab being active until a first
 * highlight.
 */
#include "ui/tab_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/selectable.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/ui/controls_fixture.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::Vector2;
using Tessel::TabComponent;

// The 8-bit counterparts of the float colours used in Build: 0.785 * 255 is about 200 and 0.5 *
// 255 about 128.
constexpr Color32 kDark{40, 40, 40, 255}, kGreen{0, 200, 0, 255}, kGray{128, 128, 128, 255};

class Tabs : public tessel_test::ControlsTest {
  protected:
    Tabs() : ControlsTest("tabs") {}

    // Three tabs of 200 x 100 along the top of the screen, each a dark button with a green
    // "BtnSelect" and a gray "BtnNormal" inset by 20, and a title between the first two that
    // has no button. With `broken`, a fourth tab below lacks its "BtnNormal".
    TabComponent& Build(bool broken = false) {
        GameObject& bar = Place(m_canvas->GetTransform(), "Bar", {0, 0, 600, 300});
        // Kept inactive so that the component wakes only at SetActive(true) below, with every tab
        // and its children in place.
        bar.SetActive(false);
        auto tab = [&](const std::string& name, engine::Rect place, bool withNormal) {
            GameObject& button =
                PlaceImage(bar.GetTransform(), name, place, {0.16f, 0.16f, 0.16f, 1});
            button.AddComponent<engine::Button>();
            // Both children start active, which lets a test tell an untouched tab, showing both,
            // from a selected or plain one, showing one.
            PlaceImage(button.GetTransform(), "BtnSelect", {20, 20, 160, 60}, {0, 0.785f, 0, 1});
            if (withNormal) {
                PlaceImage(button.GetTransform(), "BtnNormal", {20, 20, 160, 60},
                           {0.5f, 0.5f, 0.5f, 1});
            }
        };
        tab("Tab0", {0, 200, 200, 100}, true);
        // Without a button it is not listed, so positions count buttons and not children: Tab1 is
        // the third child but has index 1.
        Place(bar.GetTransform(), "Title", {0, 0, 10, 10});
        tab("Tab1", {200, 200, 200, 100}, true);
        tab("Tab2", {400, 200, 200, 100}, true);
        if (broken) {
            tab("Broken", {0, 0, 200, 100}, false);
        }
        auto* tabs = bar.AddComponent<TabComponent>();
        bar.SetActive(true);
        Step(kFrame);
        return *tabs;
    }

    // Tab 2 gives 100 + 200 * 2 = 500, the middle of 400 to 600; 250 is the middle of the row's
    // 200 to 300. The "Broken" tab lies lower and is not covered.
    static Vector2 Centre(int tab) { return {100.0f + 200.0f * static_cast<float>(tab), 250}; }
    bool Shows(int tab, const char* child) const {
        return m_canvas->GetTransform()
            .Find("Bar/Tab" + std::to_string(tab) + "/" + child)
            ->GetGameObject()
            .ActiveSelf();
    }
    // Each tab shows exactly one of its children, the selected one green.
    void ExpectSelected(int selected, const std::string& label) const {
        // A selected value that matches no tab, such as -1, expects all three to be plain.
        for (int tab = 0; tab < 3; ++tab) {
            EXPECT_EQ(Shows(tab, "BtnSelect"), tab == selected) << label << ", tab " << tab;
            EXPECT_EQ(Shows(tab, "BtnNormal"), tab != selected) << label << ", tab " << tab;
        }
    }
};

TEST_F(Tabs, AClickHighlightsItsTabThenTellsTheScript) {
    TabComponent& tabs = Build();
    ASSERT_EQ(tabs.TabList().size(), 3u);
    // The callback reads the highlight while it is being called, so the recorded word proves the
    // order of the two steps. Adding nil afterwards must neither raise an error nor displace the
    // function already added.
    Lua(R"lua(
        clicked = {}
        bar = GameObject.Find("Canvas/Bar").transform
        local tabs = GameObject.Find("Canvas/Bar"):GetComponent("TabComponent")
        check(tabs.SelectName == "BtnSelect" and tabs.NormalName == "BtnNormal", "the names")
        check(tabs.IsInitWhenAwake, "wired when it woke")
        tabs:AddTabClick(function(p)
            local shown = bar:Find("Tab" .. p .. "/BtnSelect").gameObject.activeSelf
            clicked[#clicked + 1] = p .. (shown and " highlighted" or " plain")
        end)
        tabs:AddTabClick(nil)
    )lua");
    Tap(Centre(1));
    ExpectSelected(1, "after a click on the second");
    Tap(Centre(2));
    ExpectSelected(2, "after a click on the third");
    // Exactly two entries for two taps also shows that the function ran once per tap.
    Lua(R"lua(
        check(#clicked == 2 and clicked[1] == "1 highlighted" and clicked[2] == "2 highlighted",
              "the script heard the positions after the highlight: " .. table.concat(clicked, ", "))
    )lua");

    Step(kFrame);
    // The points at 410, 210 and 590, 290 lie 10 inside the third tab's corners, within the 20
    // wide border its children leave free, so the button's own dark colour shows there.
    ui_test::ExpectPicture(engine::CanvasDrawing::Current().FrameBuffer(), m_data.Path(),
                           "tabs with the third selected",
                           {{300, 250, kGray},
                            {100, 250, kGray},
                            {500, 250, kGreen},
                            {410, 210, kDark},
                            {590, 290, kDark},
                            {30, 250, kGray}});
}

TEST_F(Tabs, ListingTheTabsAgainAddsHighlightsThatAgree) {
    TabComponent& tabs = Build();
    tabs.InitChild();  // the list is not empty: nothing happens
    std::vector<engine::Button*> buttons;
    for (const auto& ref : tabs.TabList()) {
        // Raw pointers are kept so that the list built later can be compared with the same buttons
        // in the same order.
        buttons.push_back(ref.Get());
        // Still one listener each, so the repeated InitChild above added none.
        EXPECT_EQ(ref->onClick.ListenerCount(), 1u);
    }
    tabs.CloseTabList();
    EXPECT_TRUE(tabs.TabList().empty());
    // The listeners stay, but walk the empty list: nothing changes.
    Tap(Centre(0));
    // No highlight has run yet in this test; if the tap had caused one, a child of each tab would
    // now be off.
    for (int tab = 0; tab < 3; ++tab) {
        EXPECT_TRUE(Shows(tab, "BtnSelect") && Shows(tab, "BtnNormal")) << "closed, tab " << tab;
    }
    // With the list empty the children are walked again. Each button gains a second listener
    // beside the old one, and both carry the same index, so running the highlight twice ends in
    // the same state.
    tabs.InitChild();
    ASSERT_EQ(tabs.TabList().size(), 3u);
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(tabs.TabList()[i].Get(), buttons[i]);
        EXPECT_EQ(buttons[i]->onClick.ListenerCount(), 2u);
    }
    // The repeated 1 covers a click on the tab that is already selected.
    for (int tab : {2, 1, 1, 0}) {
        Tap(Centre(tab));
        ExpectSelected(tab, "listed twice, a click on " + std::to_string(tab));
    }
    // Out of the list's range every tab is plain.
    tabs.OnTabClick(3);
    ExpectSelected(-1, "index 3");
}

TEST_F(Tabs, ATabWithoutItsChildrenIsAClearErrorAndChangesNothing) {
    TabComponent& tabs = Build(true);
    // "Broken" is listed because it has a button; its missing child matters only once a highlight
    // needs it.
    ASSERT_EQ(tabs.TabList().size(), 4u);
    // Gives Tab1 a state of its own, select on and normal off, so that any change made by the
    // failing click would show.
    tabs.SetSelect(GameObject::Find("Canvas/Bar/Tab1"), true);
    engine::LogCapture log;
    Lua("calls = 0; GameObject.Find('Canvas/Bar'):GetComponent('TabComponent'):AddTabClick("
        "function() calls = calls + 1 end)");
    // The click would select Tab0 and make Tab1 plain, and "Broken" comes last in the list. That
    // both tabs keep their state shows that nothing was switched before the missing child was
    // found.
    Tap(Centre(0));
    EXPECT_TRUE(Logged(log, "TabComponent: the tab 'Broken' has no child named 'BtnNormal'"));
    EXPECT_TRUE(Shows(1, "BtnSelect"));
    EXPECT_FALSE(Shows(1, "BtnNormal"));
    EXPECT_TRUE(Shows(0, "BtnSelect"));
    EXPECT_TRUE(Shows(0, "BtnNormal"));
    // Called from a script, the same failures come back as Lua errors instead of log entries. The
    // last part swaps the two names: selecting Tab2 then turns "BtnNormal" on and "BtnSelect" off,
    // so the names are read at the time of the call.
    Lua(R"lua(
        check(calls == 0, "no script call after the failed highlight")
        local tabs = GameObject.Find("Canvas/Bar"):GetComponent("TabComponent")
        check(errorOf(function() tabs:SetSelect(GameObject.Find("Canvas/Bar/Broken"), false) end)
                  :find("has no child named 'BtnNormal'"), "the missing child named")
        check(GameObject.Find("Canvas/Bar").transform:Find("Broken/BtnSelect").gameObject.activeSelf, "left as it was")
        check(errorOf(function() tabs:SetSelect(nil, true) end):find("no tab object"), "nil")
        tabs.SelectName = "Missing"
        check(errorOf(function() tabs:OnTabClick(0) end):find("no child named 'Missing'"),
              "a renamed child")
        tabs.SelectName = "BtnNormal"
        tabs.NormalName = "BtnSelect"
        tabs:SetSelect(GameObject.Find("Canvas/Bar/Tab2"), true)
        check(not GameObject.Find("Canvas/Bar").transform:Find("Tab2/BtnSelect").gameObject.activeSelf,
              "names as written")
    )lua");
}

TEST_F(Tabs, WithoutInitWhenAwakeNothingIsWiredUntilAsked) {
    GameObject& bar = Place(m_canvas->GetTransform(), "Bar", {0, 0, 600, 300});
    bar.SetActive(false);
    GameObject& button = PlaceImage(bar.GetTransform(), "Tab0", {0, 200, 200, 100});
    button.AddComponent<engine::Button>();
    auto* tabs = bar.AddComponent<TabComponent>();
    // Must be set before the bar is activated, since the component acts on it when it wakes.
    tabs->IsInitWhenAwake = false;
    bar.SetActive(true);
    EXPECT_TRUE(tabs->TabList().empty());
    EXPECT_EQ(button.GetComponent<engine::Button>()->onClick.ListenerCount(), 0u);
    // The explicit call lists the button even though it has neither of the highlight children.
    tabs->InitChild();
    EXPECT_EQ(tabs->TabList().size(), 1u);
}

}  // namespace
