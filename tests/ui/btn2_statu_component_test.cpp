/*
 * Drives a button with two states through pointer taps and through Lua, and checks that the state
 * field, the two child objects and the script callback stay in step. Build assembles the button,
 * and Click sends a tap and runs a frame, so results can be checked right after it. A click flips
 * the state and calls the function set with AddClick, while SetSelect and writes to the field call
 * no script. If a child is missing, the state stays as it was.
 */
#include "ui/btn2_statu_component.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/selectable.h"
#include "tests/ui/controls_fixture.h"

namespace {

using engine::GameObject;
using Tessel::Btn2StatuComponent;

class TwoStateButton : public tessel_test::ControlsTest {
  protected:
    TwoStateButton() : ControlsTest("two-state button") {}

    // A button 200 x 100 at the lower-left corner with the children "select" and "normal"
    // (unless `withNormal` is false), both shown.
    Btn2StatuComponent& Build(bool withNormal = true, bool withButton = true) {
        GameObject& object = PlaceImage(m_canvas->GetTransform(), "Switch", {0, 0, 200, 100});
        // Kept inactive while it is put together, so that the component wakes only once the button
        // and the children it looks for are in place.
        object.SetActive(false);
        if (withButton) {
            object.AddComponent<engine::Button>();
        }
        Place(object.GetTransform(), "select", {0, 0, 10, 10});
        if (withNormal) {
            Place(object.GetTransform(), "normal", {0, 0, 10, 10});
        }
        auto* toggle = object.AddComponent<Btn2StatuComponent>();
        object.SetActive(true);
        Step(kFrame);
        return *toggle;
    }
    // The child must exist, as the result of Find is used directly; ActiveSelf reads the child's
    // own flag, whatever its parents are.
    bool Shows(const char* child) const {
        return m_canvas->GetTransform()
            .Find(std::string("Switch/") + child)
            ->GetGameObject()
            .ActiveSelf();
    }
    // The middle of the 200 x 100 image; the children have no image of their own to take the hit.
    void Click() { Tap({100, 50}); }
};

TEST_F(TwoStateButton, EachClickFlipsTheStateAndTellsTheScript) {
    Btn2StatuComponent& toggle = Build();
    Lua(R"lua(
        heard = {}
        local toggle = GameObject.Find("Canvas/Switch"):GetComponent("Btn2StatuComponent")
        check(toggle.SelectName == "select" and toggle.NormalName == "normal", "the names")
        check(toggle.IsInitWhenAwake and not toggle.isSelect, "the defaults")
        toggle:AddClick(function(isSelect) heard[#heard + 1] = tostring(isSelect) end)
    )lua");
    Click();
    EXPECT_TRUE(toggle.isSelect);
    EXPECT_TRUE(Shows("select"));
    EXPECT_FALSE(Shows("normal"));
    Click();
    EXPECT_FALSE(toggle.isSelect);
    EXPECT_FALSE(Shows("select"));
    EXPECT_TRUE(Shows("normal"));
    Lua(R"lua(
        check(table.concat(heard, ",") == "true,false", "true then false: " .. table.concat(heard, ","))
        local toggle = GameObject.Find("Canvas/Switch"):GetComponent("Btn2StatuComponent")
        toggle:SetSelect(true)
        check(toggle.isSelect, "selected by the script")
        check(#heard == 2, "SetSelect calls no script")
        toggle.isSelect = false
        check(not toggle.isSelect, "the field written")
        toggle:AddClick(nil)
    )lua");
    Click();  // no function any more: only the state flips
    // The script had written false to the field, so this flip gives true.
    EXPECT_TRUE(toggle.isSelect);
    Lua("check(#heard == 2, 'the cleared function is not called')");
}

TEST_F(TwoStateButton, WiringAgainDoesNotFlipTwiceAClick) {
    Btn2StatuComponent& toggle = Build();
    toggle.InitChild();
    Lua("GameObject.Find('Canvas/Switch'):GetComponent('Btn2StatuComponent'):InitChild()");
    // A second listener would flip the state twice a click and leave it false.
    EXPECT_EQ(toggle.GetButton()->onClick.ListenerCount(), 1u);
    Click();
    EXPECT_TRUE(toggle.isSelect);
}

TEST_F(TwoStateButton, AMissingChildIsAClearErrorAndChangesNothing) {
    Btn2StatuComponent& toggle = Build(false);
    Lua(R"lua(
        heard = 0
        GameObject.Find("Canvas/Switch"):GetComponent("Btn2StatuComponent"):AddClick(
            function() heard = heard + 1 end)
    )lua");
    // An error during a click surfaces in the log, whereas the same failure in a call from Lua is
    // raised to the script.
    engine::LogCapture log;
    Click();
    EXPECT_TRUE(Logged(log, "Btn2StatuComponent: 'Switch' has no child named 'normal'"));
    EXPECT_FALSE(toggle.isSelect);
    EXPECT_TRUE(Shows("select"));
    Lua(R"lua(
        check(heard == 0, "no call after the failure")
        local toggle = GameObject.Find("Canvas/Switch"):GetComponent("Btn2StatuComponent")
        check(errorOf(function() toggle:SetSelect(true) end):find("no child named 'normal'"),
              "the script hears which child")
        check(not toggle.isSelect, "unchanged")
    )lua");
}

TEST_F(TwoStateButton, WithoutAButtonNothingIsWired) {
    Btn2StatuComponent& toggle = Build(true, false);
    EXPECT_EQ(toggle.GetButton(), nullptr);
    auto* button = toggle.GetGameObject().AddComponent<engine::Button>();
    // The button came after the component woke, so the wiring has to be asked for again.
    toggle.InitChild();
    EXPECT_EQ(toggle.GetButton(), button);
    Click();
    EXPECT_TRUE(toggle.isSelect);
}

TEST_F(TwoStateButton, DestroyingItReleasesTheScriptFunction) {
    Btn2StatuComponent& toggle = Build();
    // The table holds its values weakly, so once f is cleared only the component keeps the
    // function alive.
    Lua(R"lua(
        held = setmetatable({}, {__mode = "v"})
        local f = function() end
        held[1] = f
        GameObject.Find("Canvas/Switch"):GetComponent("Btn2StatuComponent"):AddClick(f)
        f = nil
        collectgarbage()
        check(held[1] ~= nil, "held while the component lives")
    )lua");
    GameObject::DestroyImmediate(&toggle);
    Lua(R"lua(
        collectgarbage()
        check(held[1] == nil, "released with the component")
    )lua");
}

}  // namespace
