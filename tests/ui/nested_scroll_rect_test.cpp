// Nested views: an inner horizontal view inside an outer vertical one, dragged through the real
// pointer input; each drag move goes to the view its direction is for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/recycle/cell_pool.h"
#include "engine/recycle/recycling_list.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_router.h"
#include "engine/ui/pointer_input.h"
#include "resources/shell_components.h"
#include "tests/script/lua_checks_fixture.h"
#include "tests/support/ui_placement.h"
#include "ui/nested_drag_routing.h"
#include "ui/nested_scroll_rect.h"
#include "ui/nested_scroll_rect2.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::ScrollView;
using engine::Vector2;
using Tessel::NestedDragRouting;
using Tessel::NestedScrollRect;
using Tessel::NestedScrollRect2;

constexpr double kFrame = 1.0 / 60.0;

// Whether the view was enabled when its drag ended.
template <class Base>
class EndRecorder : public Base {
  public:
    void OnEndDrag(engine::PointerEvent& event) override {
        enabledAtEnd.push_back(this->Enabled());
        Base::OnEndDrag(event);
    }
    std::vector<bool> enabledAtEnd;
};

TEST(NestedDragRule, SidewaysIsStrictlyBetweenFortyFiveAndOneThirtyFiveDegrees) {
    struct Case {
        Vector2 move;
        bool upOrDown;
    };
    for (const Case& c : {Case{{0, 1}, true}, Case{{0, -3}, true}, Case{{1, 1}, true},
                          Case{{-2, 2}, true}, Case{{1, -1}, true}, Case{{-0.1f, -0.1f}, true},
                          Case{{0, 0}, true}, Case{{1, 0.999f}, false}, Case{{-2, 1}, false},
                          Case{{5, -4.99f}, false}, Case{{1, 0}, false}}) {
        EXPECT_EQ(NestedDragRouting::IsUpOrDown(c.move), c.upOrDown) << c.move.x << "," << c.move.y;
    }
}

// A 200 x 200 outer view at (100, 50) on a 400 x 300 screen with a content 600 tall; inside it,
// near the top (screen y 100 to 200), a 200 x 100 inner view with a content 600 wide. The outer
// view is a plain scroll view or a vertical recycling list.
template <class Outer, class Nested>
class NestedTest : public tessel_test::LuaChecksTest {
  protected:
    NestedTest() : LuaChecksTest("nested") {
        Tessel::RegisterShellComponents();
        engine::CellPools::Global().Clear();
        engine::Screen::SetResolution(400, 300);
        auto* canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        GameObject::Create("Router")->AddComponent<engine::InputRouter>();
        GameObject* outerObject =
            &tessel_test::PlaceRect(canvas->GetTransform(), "Outer", {100, 50, 200, 200})
                 ->GetGameObject();
        outerObject->AddComponent<engine::Image>();
        outer = outerObject->template AddComponent<Outer>();
        outerContent =
            tessel_test::PlaceRect(outerObject->GetTransform(), "Content", {0, 0, 200, 600});
        outerContent->SetAnchors({0, 1}, {0, 1});
        outerContent->SetPivot({0, 1});
        outerContent->SetAnchoredPosition({0, 0});
        outer->SetContent(outerContent);
        outer->SetHorizontal(false);
        if constexpr (std::is_base_of_v<engine::RecyclingList, Outer>) {
            // No rows: the padding alone keeps the content 600 tall.
            outer->SetPadding({0, 0, 0, 600});
        }
        GameObject* innerObject =
            &tessel_test::PlaceRect(outerContent->GetTransform(), "Inner", {0, 450, 200, 100})
                 ->GetGameObject();
        innerObject->AddComponent<engine::Image>();
        inner = innerObject->AddComponent<ScrollView>();
        innerContent =
            tessel_test::PlaceRect(innerObject->GetTransform(), "Content", {0, 0, 600, 100});
        inner->SetContent(innerContent);
        inner->SetVertical(false);
        nested = innerObject->AddComponent<Nested>();
        nested->thisIsUpAndDown = false;
        Step(kFrame);
    }
    ~NestedTest() override {
        engine::CellPools::Global().Clear();
        StopEngine();
    }

    // Presses at (200, 150), starts with a 12 pixel move along `direction`, then moves
    // `distance` further in three frames (and `then` more pixels along `turn`, when given).
    void Drag(Vector2 direction, float distance, Vector2 turn = {}, float then = 0) {
        auto& input = engine::PointerInput::Current();
        Vector2 at{200, 150};
        input.Press(at);
        Step(kFrame);
        at += direction * 12;
        input.Move(at);
        Step(kFrame);
        for (int i = 0; i < 3; ++i) {
            at += direction * (distance / 3);
            input.Move(at);
            Step(kFrame);
        }
        if (then > 0) {
            at += turn * then;
            input.Move(at);
            Step(kFrame);
        }
        // Held still until the measured velocity is spent, so the release does not coast.
        for (int i = 0; i < 90; ++i) {
            Step(kFrame);
        }
        during = {inner->Enabled(), outer->Enabled()};
        input.Release(at);
        Step(kFrame);
    }

    Outer* outer = nullptr;
    RectTransform* outerContent = nullptr;
    ScrollView* inner = nullptr;
    RectTransform* innerContent = nullptr;
    Nested* nested = nullptr;
    std::pair<bool, bool> during;
};

class NestedViews : public NestedTest<EndRecorder<ScrollView>, NestedScrollRect> {};

class RecordingList : public EndRecorder<engine::VerticalRecyclingList> {};

class NestedInLists : public NestedTest<RecordingList, NestedScrollRect2> {};

TEST_F(NestedViews, EachMoveGoesToTheViewItsDirectionIsFor) {
    EXPECT_EQ(nested->thisScrollRect.Get(), inner);
    EXPECT_EQ(nested->anotherScrollRect.Get(), outer) << "bound to the view around its own";
    // Sideways: the inner view scrolls, the outer one is off until the drag ends.
    Drag({-1, 0}, 60);
    EXPECT_EQ(during, std::make_pair(true, false));
    EXPECT_NEAR(innerContent->AnchoredPosition().x, -60, 1e-3);
    EXPECT_NEAR(outerContent->AnchoredPosition().y, 0, 1e-3);
    EXPECT_TRUE(inner->Enabled() && outer->Enabled());
    EXPECT_EQ(outer->enabledAtEnd, std::vector<bool>{true})
        << "enabled before the end is passed on";

    // Up: the outer view takes the forwarded moves, the inner one is off.
    Drag({0, 1}, 60);
    EXPECT_EQ(during, std::make_pair(false, true));
    EXPECT_NEAR(outerContent->AnchoredPosition().y, 60, 1e-3);
    EXPECT_NEAR(innerContent->AnchoredPosition().x, -60, 1e-3);

    // The other way round when the inner view is the one that scrolls up and down.
    nested->thisIsUpAndDown = true;
    outerContent->SetAnchoredPosition({0, 0});  // the inner view back under the pointer
    Step(kFrame);
    Drag({-1, 0}, 30);
    EXPECT_EQ(during, std::make_pair(false, true));
}

TEST_F(NestedViews, AnInnerViewSwitchedOffPastItsEndIsBroughtBackWithin) {
    // Pulled right past its left end, then turned upward: the inner view is off when the drag
    // ends, so its horizontal position is clamped back to 0.
    Drag({1, 0}, 60, {0, 1}, 30);
    EXPECT_EQ(during.first, false);
    EXPECT_NEAR(inner->HorizontalNormalizedPosition(), 0, 1e-4);
    EXPECT_NEAR(innerContent->AnchoredPosition().x, 0, 1e-3);
}

TEST_F(NestedViews, WithoutAnOuterViewTheBindingFails) {
    engine::LogCapture log;
    GameObject* lone =
        &tessel_test::PlaceRect(GameObject::Find("Canvas")->GetTransform(), "Lone", {0, 0, 10, 10})
             ->GetGameObject();
    lone->AddComponent<ScrollView>();
    auto* alone = lone->AddComponent<NestedScrollRect>();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "found no scroll view around its own"));
    EXPECT_EQ(alone->anotherScrollRect.Get(), nullptr);
}

TEST_F(NestedInLists, TheListHearsTheEndBeforeBothAreEnabled) {
    EXPECT_EQ(nested->anotherScrollRect.Get(), outer) << "bound when it started";
    Drag({-1, 0}, 60);
    EXPECT_EQ(during, std::make_pair(true, false));
    EXPECT_EQ(outer->enabledAtEnd, std::vector<bool>{false});
    EXPECT_TRUE(inner->Enabled() && outer->Enabled());

    // Scripts reach its fields and bind it again.
    Lua(R"lua(
        local nested = GameObject.Find("Inner"):GetComponent("NestedScrollRect2")
        -- The outer list is a test's subclass: named by its object.
        local outer = GameObject.Find("Outer")
        check(nested.anotherScrollRect.gameObject == outer, "the outer list")
        check(nested.thisScrollRect.gameObject == GameObject.Find("Inner"), "the inner view")
        check(nested.IsInitWhenAwake and not nested.thisIsUpAndDown, "its switches")
        nested.anotherScrollRect = nil
        nested:GetCom()
        check(nested.anotherScrollRect.gameObject == outer, "bound again")
        local lone = GameObject.New("Lone"):AddComponent("NestedScrollRect2")
        check(errorOf(function() lone:GetCom() end):find("found no vertical recycling list"),
              "no list around it")
    )lua");
}

}  // namespace
