/*
 * Drives a slider and a group of toggles through simulated pointer input and direct calls, then
 * checks their values and the notifications they send. The fixture builds one canvas and one input
 * router per test, and the tests hang their controls on that canvas. Pointer events are handed to
 * Input() and take effect through Step(), so expectations about them come after a Step().
 * Listeners append to a local list named heard, which shows how many notifications came and in
 * which order. Both case tables run on one set of controls, so state carries over from case to
 * case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle_group.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::GameObject;
using engine::Rect;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;

// Positions in the tests are pixels on a 400 x 300 screen, counted from the lower-left corner. The
// raw canvas pointer is set in the constructor and never deleted here.
class Controls : public tessel_test::EngineTest {
  protected:
    Controls() {
        engine::Screen::SetResolution(400, 300);
        canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        GameObject::Create("Router")->AddComponent<engine::InputRouter>();
    }
    // This body runs before the EngineTest destructor, so the engine stops while the base part of
    // the fixture still exists.
    ~Controls() override { StopEngine(); }

    // An image placed from the parent's lower-left corner.
    static RectTransform* Place(Transform& parent, const std::string& name, Rect place) {
        RectTransform* rect = tessel_test::PlaceRect(parent, name, place);
        rect->GetGameObject().AddComponent<engine::Image>();
        return rect;
    }
    static engine::PointerInput& Input() { return engine::PointerInput::Current(); }

    engine::Canvas* canvas = nullptr;
};

TEST_F(Controls, ASliderTakesItsValueFromPressesAndDrags) {
    // A track from x 50 to 250 with a 10 pixel handle and a fill.
    RectTransform* track = Place(canvas->GetTransform(), "Slider", {50, 100, 200, 20});
    auto* slider = track->GetGameObject().AddComponent<engine::Slider>();
    RectTransform* handle = Place(*track, "Handle", {-5, 0, 10, 0});
    // Anchored to both the bottom and the top of the track, so the height of 0 given above is
    // added to the track's own.
    handle->SetAnchors({0, 0}, {0, 1});
    RectTransform* fill = Place(*track, "Fill", {0, 0, 0, 0});
    slider->SetHandleRect(handle);
    slider->SetFillRect(fill);
    // The minimum keeps its default, which the expected values below take to be 0.
    slider->SetMaxValue(10);
    std::vector<float> heard;
    slider->onValueChanged.AddListener([&](float value) { heard.push_back(value); });

    struct Case {
        const char* name;
        bool whole;
        engine::TrackDirection direction;
        float pressX, dragX;
        float pressed, dragged;
    };
    // The value is the pointer's share of the track times 10: x 116 gives (116 - 50) / 200 * 10 =
    // 3.3, rounded to 3 for whole numbers and mirrored to 6.7 from right to left. At x 390 the
    // pointer is beyond the track, so the value is held at 10.
    const Case cases[] = {
        {"free", false, engine::TrackDirection::LeftToRight, 116, 224, 3.3f, 8.7f},
        {"whole numbers", true, engine::TrackDirection::LeftToRight, 116, 224, 3, 9},
        {"right to left", false, engine::TrackDirection::RightToLeft, 116, 224, 6.7f, 1.3f},
        {"past the end", true, engine::TrackDirection::LeftToRight, 70, 390, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider->SetWholeNumbers(c.whole);
        slider->SetDirection(c.direction);
        // At 5 the handle covers x 145 to 155, so the presses at 116 and 70 miss it and the value
        // jumps to the pointer.
        slider->SetValueWithoutNotify(5);
        Step();
        heard.clear();
        Input().Press({c.pressX, 110});
        Step();
        EXPECT_NEAR(slider->Value(), c.pressed, 1e-4);
        // Two moves before one Step must still count separately. With the press they make three
        // notifications, for example 3, 4 and 9 for whole numbers; the release, at the last
        // position, adds none.
        Input().Move({c.pressX + 20, 110});
        Input().Move({c.dragX, 110});
        Input().Release({c.dragX, 110});
        Step();
        EXPECT_NEAR(slider->Value(), c.dragged, 1e-4);
        // Fatal on failure, because front() and back() on an empty vector are undefined.
        ASSERT_EQ(heard.size(), 3u);
        EXPECT_NEAR(heard.front(), c.pressed, 1e-4);
        EXPECT_EQ(heard.back(), slider->Value());
        if (c.whole) {
            for (float value : heard) {
                EXPECT_EQ(value, std::round(value));
            }
        }
        // The handle's anchors sit at the value, the fill spans up to it.
        float at = slider->NormalizedValue();
        float place = c.direction == engine::TrackDirection::RightToLeft ? 1 - at : at;
        EXPECT_NEAR(handle->AnchorMin().x, place, 1e-6);
        EXPECT_NEAR(handle->AnchorMax().x, place, 1e-6);
        // From right to left the fill grows from the right edge, so its lower anchor is the one
        // that moves.
        EXPECT_NEAR(c.direction == engine::TrackDirection::RightToLeft ? fill->AnchorMin().x
                                                                       : fill->AnchorMax().x,
                    place, 1e-6);
        Input().Move({0, 0});
        Step();
    }

    // A press on the handle grabs it where it is: the value does not jump.
    slider->SetWholeNumbers(false);
    slider->SetDirection(engine::TrackDirection::LeftToRight);
    slider->SetValue(5);
    // The handle's centre is at 150, so this grabs it 3 pixels off centre. Moving 20 pixels then
    // adds 20 / 200 * 10 = 1; without keeping the offset the result would be 6.15.
    Input().Press({153, 110});
    Step();
    EXPECT_EQ(slider->Value(), 5);
    Input().Move({173, 110});
    Input().Release({173, 110});
    Step();
    EXPECT_NEAR(slider->Value(), 6, 1e-4);

    // A range set backwards still holds the value inside it; bad values are refused.
    slider->SetMinValue(20);
    // The range is now 10 to 20, so the value 6 moves to the nearer end, which is the maximum and
    // therefore normalizes to 1.
    EXPECT_EQ(slider->Value(), 10);
    EXPECT_NEAR(slider->NormalizedValue(), 1, 1e-6);
    EXPECT_THROW(slider->SetValue(NAN), engine::ArgumentError);
    EXPECT_EQ(slider->Value(), 10);
    // Not interactable, it ignores the pointer.
    slider->SetInteractable(false);
    Input().Tap({60, 110});
    Step();
    EXPECT_EQ(slider->Value(), 10);
}

TEST_F(Controls, AToggleGroupKeepsAtMostOneOn) {
    auto* group = GameObject::Create("Group")->AddComponent<engine::ToggleGroup>();
    std::vector<engine::Toggle*> toggles;
    std::vector<std::string> heard;
    for (int i = 0; i < 3; ++i) {
        RectTransform* rect =
            Place(canvas->GetTransform(), "t" + std::to_string(i), {10.0f + 60 * i, 10, 50, 50});
        auto* toggle = rect->GetGameObject().AddComponent<engine::Toggle>();
        // The index is captured by value because the loop variable is gone by the time a listener
        // runs.
        toggle->onValueChanged.AddListener([&heard, i](bool on) {
            heard.push_back("t" + std::to_string(i) + (on ? " on" : " off"));
        });
        toggle->SetGroup(group);
        toggles.push_back(toggle);
    }
    // One digit per toggle in creation order: "010" means only t1 is on.
    auto states = [&] {
        std::string s;
        for (auto* toggle : toggles) {
            s += toggle->IsOn() ? '1' : '0';
        }
        return s;
    };
    // Taps the centre of toggle i, then parks the pointer clear of all three, whose right edge is
    // at 180.
    auto tap = [&](int i) {
        Input().Tap({35.0f + 60 * i, 35});
        Step();
        Input().Move({390, 290});
        Step();
    };
    Step();
    EXPECT_EQ(group->ActiveToggle(), nullptr);

    struct Case {
        const char* name;
        bool allowSwitchOff;
        int tapped;
        std::string after;
        std::vector<std::string> heard;
    };
    // The order matters, since each case starts from the state the one before it left. The toggle
    // going off is heard before the one coming on, and a refused tap is not heard at all.
    const std::vector<Case> cases = {
        {"the first on", false, 0, "100", {"t0 on"}},
        {"another on turns the first off", false, 2, "001", {"t0 off", "t2 on"}},
        {"the one on cannot go off", false, 2, "001", {}},
        {"unless the group allows it", true, 2, "000", {"t2 off"}},
        {"then any may come on again", true, 1, "010", {"t1 on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        group->SetAllowSwitchOff(c.allowSwitchOff);
        heard.clear();
        tap(c.tapped);
        EXPECT_EQ(states(), c.after);
        EXPECT_EQ(heard, c.heard);
    }

    // Code obeys the same rules; joining while on turns the others off.
    group->SetAllowSwitchOff(false);
    // t1 is the one on after the last case, and the group refuses to let it go off.
    toggles[1]->SetIsOn(false);
    EXPECT_EQ(states(), "010");
    // Outside the group t0 can come on beside t1. On rejoining, the newcomer stays on and t1 goes
    // off.
    toggles[0]->SetGroup(nullptr);
    toggles[0]->SetIsOn(true);
    EXPECT_EQ(states(), "110");
    toggles[0]->SetGroup(group);
    EXPECT_EQ(states(), "100");
    EXPECT_EQ(group->ActiveToggle(), toggles[0]);
    // This clears the group even though switching off is not allowed.
    group->SetAllTogglesOff();
    EXPECT_EQ(states(), "000");
    // A destroyed toggle leaves its group.
    engine::Object::DestroyImmediate(&toggles[2]->GetGameObject());
    // The pointer in toggles[2] is dangling from here on, so states() must not be called again.
    EXPECT_EQ(group->Toggles().size(), 2u);
}

}  // namespace
