/*
 * Drives a ScrollView with simulated pointer, wheel and scroll bar input, one fixed frame at a
 * time, and checks where its content ends up. The ScrollViews fixture builds the canvas, input
 * router, view and content, and its helpers feed in a pointer event and then step a frame so that
 * the event takes effect. Most checks read the content's anchored y, which grows as the view moves
 * towards the bottom of the content. Some tests instead ask the view directly for offsets and
 * normalized positions, and the last builds a whole tree from a JSON template and copies it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_bar.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle_group.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::GameObject;
using engine::Rect;
using engine::RectTransform;
using engine::ScrollMovement;
using engine::ScrollView;
using engine::Transform;
using engine::Vector2;

// Frame counts in the tests stand for times through this step: 24 frames are 0.4 s and 60 are one
// second.
constexpr double kFrame = 1.0 / 60.0;
constexpr float kSettle = ScrollView::kSettleDistance;

// A 200 x 200 view at (100, 50) on a 400 x 300 screen, its own rectangle the viewport, with a
// content 200 wide and `height` tall hanging from the view's top-left corner. Content y 0 is the
// top end; with the default 600 the bottom end is y 400.
class ScrollViews : public tessel_test::EngineTest {
  protected:
    // How far the default content can travel: 600 tall less the 200 of the view.
    static constexpr float kRange = 400;

    ScrollViews() {
        engine::Screen::SetResolution(400, 300);
        canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        GameObject::Create("Router")->AddComponent<engine::InputRouter>();
        GameObject* object =
            &tessel_test::PlaceRect(canvas->GetTransform(), "View", {100, 50, 200, 200})
                 ->GetGameObject();
        object->AddComponent<engine::Image>();
        view = object->AddComponent<ScrollView>();
        content = tessel_test::PlaceRect(object->GetTransform(), "Content", {0, 0, 200, 600});
        // PlaceRect has already laid the content out, so anchors and pivot are moved to the
        // top-left corner first and the anchored position is zeroed after them. From then on y 0
        // means the two top edges meet.
        content->SetAnchors({0, 1}, {0, 1});
        content->SetPivot({0, 1});
        content->SetAnchoredPosition({0, 0});
        view->SetContent(content);
        // Tests that need sideways scrolling turn it back on themselves.
        view->SetHorizontal(false);
        Step(kFrame);
    }
    // Runs before the base class is torn down, while this fixture's members still exist.
    ~ScrollViews() override { StopEngine(); }

    static engine::PointerInput& Input() { return engine::PointerInput::Current(); }
    float Y() const { return content->AnchoredPosition().y; }

    // The event is queued and the frame then handles it. Code that calls Input() directly must
    // step by itself.
    void Press(Vector2 at) {
        Input().Press(at);
        Step(kFrame);
    }
    // Moves the pressed pointer from `from` to `to` in `moves` equal steps, one a frame.
    void DragTo(Vector2 from, Vector2 to, int moves) {
        // Counting from 1 leaves out `from`, where the pointer must already be, and makes the last
        // move land on `to`. From y 228 to 128 in 4 moves gives 203, 178, 153 and 128.
        for (int i = 1; i <= moves; ++i) {
            Input().Move(Vector2::LerpUnclamped(from, to, static_cast<float>(i) / moves));
            Step(kFrame);
        }
    }
    void Release(Vector2 at) {
        Input().Release(at);
        Step(kFrame);
    }

    // Plain pointers to components that live in the engine; the fixture never deletes them.
    engine::Canvas* canvas = nullptr;
    ScrollView* view = nullptr;
    RectTransform* content = nullptr;
};

TEST_F(ScrollViews, APullPastTheTopStretchesByTheRubberBandAndSpringsBackWithinTheElasticity) {
    // The drag begins at (200, 228); 100 more pixels down pull 100 past the top end, which the
    // rubber band shows as 100 x 200 / (2 x 200 + 100) = 40.
    Press({200, 240});
    // These 12 pixels only start the drag and do not move the content. If they counted, the pull
    // would be 112 and the band would show 112 x 200 / 512 = 43.75.
    DragTo({200, 240}, {200, 228}, 1);
    ASSERT_TRUE(view->Dragging());
    DragTo({200, 228}, {200, 128}, 4);
    EXPECT_NEAR(Y(), -40, 1e-3);
    // The sign is opposite to y, because the offset is the way back to the bound.
    EXPECT_FLOAT_EQ(view->OutOfBoundsOffset(content->AnchoredPosition()).y, 40);
    // Held still, the measured velocity fades before the release.
    for (int i = 0; i < 60; ++i) {
        // The spring formula below starts from rest, so leftover speed from the drag would spoil
        // the comparison.
        Step(kFrame);
    }
    EXPECT_NEAR(Y(), -40, 1e-3);
    Input().Release({200, 128});

    // A critically damped spring with a smooth time of a quarter of the elasticity (0.4 s):
    // 40 (1 + 20 t) e^(-20 t) left to go after t seconds.
    std::vector<float> path;
    // The release was queued without a step, so the first pass handles it and path[i] is the
    // position i + 1 frames after letting go.
    for (int frame = 1; frame <= 30; ++frame) {
        Step(kFrame);
        path.push_back(Y());
    }
    // The smooth time is 0.4 / 4 = 0.1 s and the spring's rate is 2 / 0.1 = 20. That leaves about
    // 16.2 after 0.1 s and 3.7 after 0.2 s.
    auto expected = [](double t) { return -40 * (1 + 20 * t) * std::exp(-20 * t); };
    EXPECT_NEAR(path[5], expected(6 * kFrame), 0.5);    // 0.1 s
    EXPECT_NEAR(path[11], expected(12 * kFrame), 0.3);  // 0.2 s
    for (size_t i = 1; i < path.size(); ++i) {
        // The content may only move towards the bound and must not overshoot it, as expected of
        // critical damping.
        EXPECT_GE(path[i], path[i - 1]) << "frame " << i + 1;
        EXPECT_LE(path[i], 1e-3) << "frame " << i + 1;
    }
    // 0.4 s is 24 frames: back on the bound by then, and resting there.
    EXPECT_LT(path[16], -kSettle);
    // The formula alone would still leave 40 x 9 x e^-8, about 0.12, at this frame. The view
    // therefore has to finish the last stretch itself to land within 0.001.
    EXPECT_NEAR(path[23], 0, 1e-3);
    // Exact equality, since a content at rest must not creep between frames 24 and 30.
    EXPECT_EQ(path.back(), path[23]);
    EXPECT_TRUE(view->Velocity().SameBits(Vector2::Zero()));
    EXPECT_FALSE(view->Dragging());
}

TEST_F(ScrollViews, AFlingCoastsDeceleratingByTheRateAndStops) {
    // Leaves 4800 units of travel, so the fling dies out long before it meets the bottom end. At
    // 1200 units a second it coasts about 1200 / ln 4, or 866.
    content->SetSizeDelta({200, 5000});
    // The rate is the share of speed left after one second, so a frame keeps 0.25^(1/60), about
    // 0.977 of it.
    view->SetDecelerationRate(0.25f);
    Press({200, 100});
    DragTo({200, 100}, {200, 112}, 1);
    DragTo({200, 112}, {200, 232}, 6);  // 20 pixels up a frame
    Release({200, 232});
    Vector2 velocity = view->Velocity();
    // The pointer moved at 1200 a second, but the bound is loose because the later checks start
    // from whatever velocity was measured.
    ASSERT_GT(velocity.y, 500);
    EXPECT_EQ(velocity.x, 0);

    float position = Y();
    int frames = 0;
    // The limit of ten seconds keeps a view that never stops from hanging the test; the check
    // after the loop then reports it.
    while (!view->Velocity().SameBits(Vector2::Zero()) && frames < 600) {
        Step(kFrame);
        ++frames;
        // Worked out from the previous frame's actual velocity, so rounding does not build up over
        // the run.
        float expected = velocity.y * std::pow(0.25f, static_cast<float>(kFrame));
        // Below the stop speed the view may drop to zero at once, so the formula is no longer
        // checked, just that the content does not move back.
        if (expected >= ScrollView::kStopSpeed) {
            EXPECT_NEAR(view->Velocity().y, expected, expected * 1e-5f) << "frame " << frames;
            // The position advances by the already reduced velocity: slowing comes first, then the
            // move.
            EXPECT_NEAR(Y(), position + expected * kFrame, 1e-3) << "frame " << frames;
        }
        EXPECT_GE(Y(), position);
        velocity = view->Velocity();
        position = Y();
    }
    EXPECT_LT(frames, 600);
    // Coasting covers about v0 / ln(1 / rate) and then stays put.
    Step(kFrame);
    EXPECT_EQ(Y(), position);
}

TEST_F(ScrollViews, TheMovementTypeDecidesWhatHappensPastTheEnds) {
    // The pull is the same 100 for each type: the rubber band shows 40 of it, clamping none and
    // free movement all of it.
    struct Case {
        const char* name;
        ScrollMovement movement;
        float whileDragged;  // after pulling 100 past the top
        float afterwards;    // a second after letting go
    };
    const Case cases[] = {
        {"elastic", ScrollMovement::Elastic, -40, 0},
        {"clamped", ScrollMovement::Clamped, 0, 0},
        {"unrestricted", ScrollMovement::Unrestricted, -100, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->SetMovement(c.movement);
        // The view is shared between cases, so the content returns to the top and gets a frame
        // there before the next press.
        content->SetAnchoredPosition({0, 0});
        Step(kFrame);
        Press({200, 240});
        DragTo({200, 240}, {200, 228}, 1);
        DragTo({200, 228}, {200, 128}, 5);
        EXPECT_NEAR(Y(), c.whileDragged, 1e-3);
        // Flung down hard past the top as well.
        DragTo({200, 128}, {200, 28}, 2);
        Release({200, 28});
        float lowest = Y();
        for (int i = 0; i < 60; ++i) {
            Step(kFrame);
            lowest = std::min(lowest, Y());
            // Checked on every frame, so even a brief step outside the bounds fails.
            if (c.movement == ScrollMovement::Clamped) {
                ASSERT_GE(Y(), 0);
                ASSERT_LE(Y(), kRange);
                ASSERT_TRUE(
                    view->OutOfBoundsOffset(content->AnchoredPosition()).SameBits(Vector2::Zero()));
            }
        }
        if (c.movement == ScrollMovement::Unrestricted) {
            // The pointer pulled 200 past the top in all, so anything lower comes from coasting
            // after the release.
            EXPECT_LT(Y(), -200);  // still coasting away: nothing holds it
        } else {
            EXPECT_NEAR(Y(), c.afterwards, 1e-3);
        }
        // Takes the pointer off the view, which covers 100..300 x 50..250, before the next case
        // begins.
        Input().Move({0, 0});
        Step(kFrame);
    }
}

TEST_F(ScrollViews, OutOfBoundsOffsetsSayHowFarBackTheContentMustGo) {
    struct Case {
        const char* name;
        float height;
        Vector2 position;
        Vector2 offset;
    };
    // Positions from 0 to 400 are in bounds for the tall content, so 450 has to come back by 50.
    // The short content has no travel, and any vertical shift has to be undone in full.
    const Case cases[] = {
        {"at the top", 600, {0, 0}, {0, 0}},
        {"inside", 600, {0, 250}, {0, 0}},
        {"at the bottom", 600, {0, 400}, {0, 0}},
        {"above the top", 600, {0, -30}, {0, 30}},
        {"below the bottom", 600, {0, 450}, {0, -50}},
        {"sideways, where it does not scroll", 600, {1000, 100}, {0, 0}},
        // A short content rests at the top, where its pivot is.
        {"short, at rest", 120, {0, 0}, {0, 0}},
        {"short, pulled up", 120, {0, 10}, {0, -10}},
        {"short, pulled down", 120, {0, -5}, {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        content->SetSizeDelta({200, c.height});
        // Parked at a place other than the one asked about, so the answer must come from the
        // argument and not from where the content is.
        content->SetAnchoredPosition({0, 100});
        Vector2 offset = view->OutOfBoundsOffset(c.position);
        EXPECT_NEAR(offset.x, c.offset.x, 1e-4);
        EXPECT_NEAR(offset.y, c.offset.y, 1e-4);
        // Asking moves nothing.
        EXPECT_TRUE(content->AnchoredPosition().SameBits({0, 100}));
    }
    // Along an axis that scrolls, sideways positions count too.
    view->SetHorizontal(true);
    content->SetSizeDelta({200, 600});
    // The content is exactly as wide as the view, which leaves no sideways travel, so all 30 must
    // be taken back.
    EXPECT_NEAR(view->OutOfBoundsOffset({30, 100}).x, -30, 1e-4);
}

TEST_F(ScrollViews, NormalizedPositionsRoundTripForContentLargerAndSmallerThanTheView) {
    struct Case {
        float height;
        float normalized;
        float y;  // the content's position it stands for
    };
    // The position is (1 - normalized) x (height - 200). For 600 and 0.25 that is 0.75 x 400 =
    // 300. A short content makes the second factor negative: 120 and 0.3 give 0.7 x -80 = -56. The
    // value 1.5 is not clamped and lands at -200.
    const Case cases[] = {
        {600, 1, 0},       {600, 0, 400}, {600, 0.25f, 300}, {600, 0.6f, 160},
        {600, 1.5f, -200}, {120, 1, 0},   {120, 0, -80},     {120, 0.3f, -56},
    };
    std::vector<Vector2> reported;
    // Captures `reported` by reference, so the listener is only good while this test body runs.
    view->onValueChanged.AddListener([&](Vector2 at) { reported.push_back(at); });
    view->SetHorizontal(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " tall at " + std::to_string(c.normalized));
        // A width of 300 gives 100 units of sideways travel, so 0.5 puts x at -50.
        content->SetSizeDelta({300, c.height});
        reported.clear();
        view->SetNormalizedPosition({0.5f, c.normalized});
        EXPECT_NEAR(Y(), c.y, 1e-3);
        EXPECT_NEAR(content->AnchoredPosition().x, -50, 1e-3);
        EXPECT_NEAR(view->VerticalNormalizedPosition(), c.normalized, 1e-6);
        EXPECT_NEAR(view->HorizontalNormalizedPosition(), 0.5f, 1e-6);
        // Setting one axis must leave the other at its 0.5.
        view->SetVerticalNormalizedPosition(0.125f);
        EXPECT_NEAR(view->NormalizedPosition().y, 0.125f, 1e-6);
        EXPECT_NEAR(view->HorizontalNormalizedPosition(), 0.5f, 1e-6);
        ASSERT_FALSE(reported.empty());
        EXPECT_NEAR(reported.back().y, 0.125f, 1e-6);
    }
    EXPECT_THROW(view->SetVerticalNormalizedPosition(NAN), engine::ArgumentError);
}

TEST_F(ScrollViews, TheWheelMovesTheViewOverTheContent) {
    view->SetScrollSensitivity(20);
    content->SetAnchoredPosition({0, 100});
    Step(kFrame);
    Input().Scroll({200, 150}, {0, -3});  // down: shows what lies below
    Step(kFrame);
    // Three steps at a sensitivity of 20 add 60 to the starting 100; the sideways scroll below
    // adds 2 x 20 = 40 more.
    EXPECT_NEAR(Y(), 160, 1e-4);
    Input().Scroll({200, 150}, {2, 0});  // a vertical view takes right as down
    Step(kFrame);
    EXPECT_NEAR(Y(), 200, 1e-4);

    // Past the top: clamped stops there, elastic goes and springs back.
    view->SetMovement(ScrollMovement::Clamped);
    // Asks for 10 x 20 = 200 units up, from y 200 to the top end.
    Input().Scroll({200, 150}, {0, 10});
    Step(kFrame);
    EXPECT_EQ(Y(), 0);
    view->SetMovement(ScrollMovement::Elastic);
    Input().Scroll({200, 150}, {0, 3});
    Step(kFrame);
    EXPECT_LT(Y(), 0);
    // 30 frames are half a second, longer than the 0.4 s the spring takes to return.
    for (int i = 0; i < 30; ++i) {
        Step(kFrame);
    }
    EXPECT_EQ(Y(), 0);
}

TEST_F(ScrollViews, AScrollBarFollowsTheViewAndDrivesIt) {
    // A vertical bar right of the view, as tall, its handle inside it.
    RectTransform* track =
        tessel_test::PlaceRect(canvas->GetTransform(), "Bar", {310, 50, 20, 200});
    track->GetGameObject().AddComponent<engine::Image>();
    auto* bar = track->GetGameObject().AddComponent<engine::ScrollBar>();
    // The size given here does not matter: the anchors below stretch the handle over the track,
    // and the bar then sets them along its direction.
    RectTransform* handle = tessel_test::PlaceRect(*track, "Handle", {0, 0, 0, 0});
    handle->SetAnchors({0, 0}, {1, 1});
    handle->GetGameObject().AddComponent<engine::Image>();
    bar->SetDirection(engine::TrackDirection::BottomToTop);
    bar->SetHandleRect(handle);
    view->SetVerticalBar(bar);
    // The bar's size is the visible share of the content. Linking fills in both size and value
    // without waiting for a frame.
    EXPECT_FLOAT_EQ(bar->Size(), 200.0f / 600);
    EXPECT_FLOAT_EQ(bar->Value(), 1);
    // The handle's lower edge is value x (1 - size), here 1 x 2/3, and its upper edge is one size
    // above that.
    EXPECT_NEAR(handle->AnchorMin().y, 2.0f / 3, 1e-6);
    EXPECT_NEAR(handle->AnchorMax().y, 1, 1e-6);

    view->SetVerticalNormalizedPosition(0.25f);
    EXPECT_FLOAT_EQ(bar->Value(), 0.25f);
    content->SetAnchoredPosition({0, 200});  // moved by other means: the bar follows next frame
    Step(kFrame);
    EXPECT_NEAR(bar->Value(), 0.5f, 1e-6);

    // The handle spans 50 + 200 x (1/3 .. 2/3); dragging it 100/3 down takes value 0.25.
    content->SetAnchoredPosition({0, 0});
    Step(kFrame);
    // At value 1 the handle covers the top third of the track, so its centre lies 5/6 of the way
    // up, at about 216.7.
    float centre = 50 + 200 * (5.0f / 6);
    Press({320, centre});
    DragTo({320, centre}, {320, centre - 12}, 1);
    // The handle can travel 200 x 2/3 = 400/3, so moving it 200/3 takes off half the value. The
    // whole distance from the press counts, including the 12 pixels that started the drag.
    DragTo({320, centre - 12}, {320, centre - 200.0f / 3}, 3);
    EXPECT_NEAR(bar->Value(), 0.5f, 1e-5);
    EXPECT_NEAR(Y(), 200, 1e-3);
    Release({320, centre - 200.0f / 3});

    // A press on the track below the handle moves one page (a handle length) down.
    Input().Tap({320, 55});
    Step(kFrame);
    EXPECT_NEAR(bar->Value(), 0, 1e-5);
    EXPECT_NEAR(Y(), kRange, 1e-3);
    Input().Tap({320, 245});
    Step(kFrame);
    EXPECT_NEAR(bar->Value(), 0.5f, 1e-5);

    // Unlinked, the bar no longer moves the view.
    view->SetVerticalBar(nullptr);
    // Were the bar still linked, a value of 1 would send the content to y 0.
    bar->SetValue(1);
    EXPECT_NEAR(Y(), 200, 1e-3);
}

TEST_F(ScrollViews, TemplatesCarryEverySettingAndCopiesKeepThem) {
    // The scroll view names ids that appear further down in the tree, so references have to work
    // whatever the order of definition.
    constexpr const char* kTemplate = R"({"root": {"name": "List", "components": [
        {"type": "RectTransform"},
        {"type": "ScrollView", "settings": {"content": {"$ref": "content"},
            "viewport": {"$ref": "viewport"}, "horizontal": false, "vertical": true,
            "movementType": "clamped", "elasticity": 0.25, "inertia": false,
            "decelerationRate": 0.5, "scrollSensitivity": 12,
            "verticalScrollBar": {"$ref": "bar"}}},
        {"type": "ToggleGroup", "id": "group", "settings": {"allowSwitchOff": true}}],
      "children": [
        {"name": "Viewport", "components": [{"type": "RectTransform", "id": "viewport"}],
         "children": [{"name": "Content",
                       "components": [{"type": "RectTransform", "id": "content"}]}]},
        {"name": "Bar", "components": [{"type": "RectTransform"},
            {"type": "ScrollBar", "id": "bar", "settings": {"direction": "topToBottom",
                "size": 0.5, "value": 0.25, "handleRect": {"$ref": "handle"}}}],
         "children": [{"name": "Handle",
                       "components": [{"type": "RectTransform", "id": "handle"}]}]},
        {"name": "Volume", "components": [{"type": "RectTransform"},
            {"type": "Slider", "settings": {"direction": "bottomToTop", "minValue": 1,
                "maxValue": 5, "wholeNumbers": true, "value": 3.4, "interactable": false}}]},
        {"name": "Sound", "components": [{"type": "RectTransform"},
            {"type": "Toggle", "settings": {"isOn": true, "group": {"$ref": "group"}}}]}]}})";
    auto layout = engine::ObjectTemplate::FromJson("list", kTemplate);
    GameObject* root = engine::Instantiate(*layout);
    ASSERT_NE(root, nullptr);
    // Looks everything up by path below the given list, so for a copy the references must lead
    // into the copy and not back to the original. A failed ASSERT leaves this lambda, not the
    // whole test.
    auto check = [](GameObject& list) {
        Transform& t = list.GetTransform();
        auto* view = list.GetComponent<ScrollView>();
        auto* bar = t.Find("Bar")->GetGameObject().GetComponent<engine::ScrollBar>();
        auto* slider = t.Find("Volume")->GetGameObject().GetComponent<engine::Slider>();
        auto* toggle = t.Find("Sound")->GetGameObject().GetComponent<engine::Toggle>();
        ASSERT_TRUE(view && bar && slider && toggle);
        EXPECT_EQ(view->Content(), t.Find("Viewport/Content"));
        EXPECT_EQ(view->Viewport(), t.Find("Viewport"));
        EXPECT_FALSE(view->Horizontal());
        EXPECT_TRUE(view->Vertical());
        EXPECT_EQ(view->Movement(), ScrollMovement::Clamped);
        EXPECT_EQ(view->Elasticity(), 0.25f);
        EXPECT_FALSE(view->Inertia());
        EXPECT_EQ(view->DecelerationRate(), 0.5f);
        EXPECT_EQ(view->ScrollSensitivity(), 12);
        EXPECT_EQ(view->VerticalBar(), bar);
        EXPECT_EQ(view->HorizontalBar(), nullptr);
        EXPECT_EQ(bar->Direction(), engine::TrackDirection::TopToBottom);
        EXPECT_EQ(bar->Size(), 0.5f);
        EXPECT_EQ(bar->HandleRect(), t.Find("Bar/Handle"));
        EXPECT_EQ(slider->Direction(), engine::TrackDirection::BottomToTop);
        EXPECT_EQ(slider->MinValue(), 1);
        EXPECT_EQ(slider->MaxValue(), 5);
        EXPECT_TRUE(slider->WholeNumbers());
        // The template asks for 3.4, which whole numbers round to 3.
        EXPECT_EQ(slider->Value(), 3);
        EXPECT_FALSE(slider->Interactable());
        EXPECT_TRUE(toggle->IsOn());
        ASSERT_NE(toggle->Group(), nullptr);
        EXPECT_EQ(toggle->Group(), list.GetComponent<engine::ToggleGroup>());
        EXPECT_TRUE(toggle->Group()->AllowSwitchOff());
    };
    check(*root);
    // Copies a live object rather than the template, so the settings must survive that path as
    // well.
    check(*engine::Instantiate(*root));

    // The first names an unknown movement type. The second points `content` at a ScrollBar, where
    // a RectTransform is needed.
    const char* bad[] = {
        R"({"movementType": "bouncy"})",
        R"({"content": {"$ref": "bar"}})",
    };
    for (const char* settings : bad) {
        std::string text = std::string(R"({"root": {"name": "L", "components": [
            {"type": "RectTransform"}, {"type": "ScrollBar", "id": "bar"},
            {"type": "ScrollView", "settings": )") +
                           settings + "}]}}";
        // Parsing and instantiating share one statement, so the error may come from either step.
        EXPECT_THROW(engine::Instantiate(*engine::ObjectTemplate::FromJson("bad", text)),
                     engine::FormatError)
            << settings;
    }
}

}  // namespace
