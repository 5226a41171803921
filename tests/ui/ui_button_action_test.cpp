/*
 * Presses a button through simulated input and through scripts, and checks that it shrinks while
 * held and returns to its resting scale on release, on leaving or on reset. The button rests at
 * scale 2 rather than 1, which tells an absolute pressed scale from one relative to the resting
 * scale.
 */
#include "ui/ui_button_action.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "tests/ui/controls_fixture.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using Tessel::UIButtonAction;

class PressScale : public tessel_test::ControlsTest {
  protected:
    PressScale() : ControlsTest("press scale") {}

    // A button 100 x 50 centred at (300, 150), at local scale (2, 2, 2): 200 x 100 on screen.
    UIButtonAction& Build() {
        GameObject& object = PlaceImage(m_canvas->GetTransform(), "Button", {300, 150, 100, 50});
        auto& rect = static_cast<engine::RectTransform&>(object.GetTransform());
        rect.SetPivot({0.5f, 0.5f});
        // Set before the component is added, so that 2 is the resting scale it records. On screen
        // the button then spans x 200 to 400 and y 100 to 200, so (310, 160) hits it and (20, 20)
        // misses.
        rect.SetLocalScale({2, 2, 2});
        auto* action = object.AddComponent<UIButtonAction>();
        Step(kFrame);
        return *action;
    }
    static Vector3 Scale(const UIButtonAction& action) {
        return action.GetTransform().LocalScale();
    }
};

TEST_F(PressScale, APressShrinksTheButtonUntilReleasedOrLeft) {
    UIButtonAction& action = Build();
    EXPECT_EQ(action.m_oriScale, Vector3(2, 2, 2));
    Input().Press({300, 150});
    Step(kFrame);
    // Before any setScale call the pressed scale is 0.9 itself, not 0.9 times the resting 2.
    EXPECT_TRUE(Scale(action).ApproximatelyEquals({0.9f, 0.9f, 0.9f}));
    Input().Release({300, 150});
    Step(kFrame);
    EXPECT_EQ(Scale(action), Vector3(2, 2, 2));

    // From here on the pressed scale is a share of the resting one: 0.9 * 2 = 1.8.
    action.setScale(0.9f);
    Input().Press({310, 160});
    Step(kFrame);
    EXPECT_TRUE(Scale(action).ApproximatelyEquals({1.8f, 1.8f, 1.8f}));
    Input().Move({20, 20});  // off the button, still pressed
    Step(kFrame);
    EXPECT_EQ(Scale(action), Vector3(2, 2, 2));
    // The button was already restored when the pointer left, so this release must change nothing.
    Input().Release({20, 20});
    Step(kFrame);
    EXPECT_EQ(Scale(action), Vector3(2, 2, 2));
}

TEST_F(PressScale, ScriptsSetTheScaleAndCallTheHandlers) {
    UIButtonAction& action = Build();
    Lua(R"lua(
        local action = GameObject.Find("Canvas/Button"):GetComponent("UIButtonAction")
        check(action ~= nil, "found by its name")
        local t = action.transform
        action:OnPointerDown()
        check(near(t.localScale.x, 0.9) and near(t.localScale.z, 0.9), "pressed")
        action:OnPointerUp(nil)
        check(t.localScale.x == 2, "released")
        action:setScale(0.5)
        action:OnPointerDown()
        check(t.localScale.y == 1, "half the resting scale")
        action:OnPointerExit()
        check(t.localScale.y == 2, "left")
        action:OnPointerDown()
        action:resetScale()
        check(t.localScale.x == 2, "reset")
    )lua");
    EXPECT_EQ(Scale(action), Vector3(2, 2, 2));
}

}  // namespace
