/*
 * Tests a pager that, when a drag ends, glides the content until the nearest child is centred in
 * the view. On waking it computes one content position per child from the layout; ending a drag
 * picks the closest as the target, and later frames move the content there. Make builds the whole
 * hierarchy while it is inactive and wakes it last, because the positions are taken at that
 * moment. Tests then drive the pager with pointer input, direct calls or Lua, and let frames pass
 * before they check where the content rests.
 */
#include "ui/scroll_page_one.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/linear_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "tests/ui/controls_fixture.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::ScrollMovement;
using engine::ScrollView;
using engine::Vector2;
using Tessel::ScrollDir;
using Tessel::ScrollPageOne;

// None leaves the content without a layout component, for the error case.
enum class Layout { Row, Column, Grid, None };

struct PagerShape {
    ScrollDir dir = ScrollDir::Horizontal;
    Layout layout = Layout::Row;
    std::vector<float> sizes;  // along the axis; across it every item is 100
    float spacing = 0;
    float view = 600;  // along the axis
    bool withScrollView = true;
};

class Pager : public tessel_test::ControlsTest {
  protected:
    Pager() : ControlsTest("pager") {}

    // A view at the screen's top-left, its pivot at its top-left corner, and a content hanging
    // from there, `shape.sizes` children laid out as the shape says. Everything is in place
    // before the pager wakes.
    ScrollPageOne& Make(const PagerShape& shape) {
        const bool vertical = shape.dir == ScrollDir::Vertical;
        Vector2 viewSize = vertical ? Vector2{100, shape.view} : Vector2{shape.view, 100};
        GameObject& view = PlaceImage(m_canvas->GetTransform(), "View",
                                      {0, 300 - viewSize.y, viewSize.x, viewSize.y});
        // Kept inactive so that the pager does not wake when it is added but at SetActive(true)
        // below, when Dir, the children and the scroll view are in place.
        view.SetActive(false);
        auto& viewRect = static_cast<RectTransform&>(view.GetTransform());
        viewRect.SetPivot({0, 1});
        viewRect.SetAnchoredPosition({0, 300});
        float length = 0;
        for (float size : shape.sizes) {
            length += size;
        }
        // Spacing lies between items only: 200, 300, 200 with 10 make 720. The max keeps the
        // unsigned size from wrapping below zero for an empty list, which gets length 0.
        length += shape.spacing * static_cast<float>(std::max<size_t>(shape.sizes.size(), 1) - 1);
        RectTransform* content =
            tessel_test::PlaceRect(view.GetTransform(), "Content",
                                   {0, 0, vertical ? 100 : length, vertical ? length : 100});
        // With anchors and pivot at the view's top-left corner, which is also the view's pivot,
        // the content's local position is its scroll offset and starts at 0.
        content->SetAnchors({0, 1}, {0, 1});
        content->SetPivot({0, 1});
        content->SetAnchoredPosition({0, 0});
        if (shape.layout == Layout::Row || shape.layout == Layout::Column) {
            engine::LinearLayout* list =
                shape.layout == Layout::Row
                    ? static_cast<engine::LinearLayout*>(
                          content->GetGameObject().AddComponent<engine::RowLayout>())
                    : content->GetGameObject().AddComponent<engine::ColumnLayout>();
            list->SetSpacing(shape.spacing);
        } else if (shape.layout == Layout::Grid) {
            auto* grid = content->GetGameObject().AddComponent<engine::GridLayout>();
            // A grid has a single cell size, taken from the first item, so a grid shape needs at
            // least one size and equal ones; at throws if there is none.
            grid->SetCellSize(vertical ? Vector2{100, shape.sizes.at(0)}
                                       : Vector2{shape.sizes.at(0), 100});
            grid->SetSpacing(vertical ? Vector2{0, shape.spacing} : Vector2{shape.spacing, 0});
            // The content is one cell wide across the axis, so filling across it first puts one
            // cell in each line, and the items run along the pager's axis.
            grid->SetFillAxis(vertical ? engine::RectAxis::Horizontal : engine::RectAxis::Vertical);
        }
        for (size_t i = 0; i < shape.sizes.size(); ++i) {
            float size = shape.sizes[i];
            PlaceImage(content->GetTransform(), "Item" + std::to_string(i),
                       {0, 0, vertical ? 100 : size, vertical ? size : 100});
        }
        if (shape.withScrollView) {
            auto* scroll = view.AddComponent<ScrollView>();
            scroll->SetContent(content);
            scroll->SetHorizontal(!vertical);
            scroll->SetVertical(vertical);
        }
        m_content = content;
        auto* pager = view.AddComponent<ScrollPageOne>();
        pager->Dir = shape.dir;
        view.SetActive(true);
        return *pager;
    }

    float ContentX() const { return m_content->LocalPosition().x; }

    // A drag of the pointer along y = 250 from `from` to `to`, past the drag threshold first.
    void DragAlong(float from, float to) {
        Input().Press({from, 250});
        Step(kFrame);
        // The first 12 pixels only start the drag. The end point is moved on by the same 12, so
        // the content travels the full to - from: 300 to 185 goes over 288 to 173, which is 115.
        const float start = from + (to > from ? 12.0f : -12.0f);
        Input().Move({start, 250});
        Step(kFrame);
        Input().Move({to + (start - from), 250});
        Step(kFrame);
        Input().Release({to + (start - from), 250});
        Step(kFrame);
    }

    RectTransform* m_content = nullptr;
};

TEST_F(Pager, CentringPositionsFollowTheAxisAndTheLayout) {
    struct Case {
        const char* name;
        PagerShape shape;
        std::vector<float> expected;
    };
    // A position is half the view minus the child's centre: for the row, 300 - 100 = 200, 300 -
    // 360 = -60 and 300 - 620 = -320. Vertically the sign turns, because y grows upwards while the
    // children go down: in the column the first centre is at 50, and 50 - 200 = -150.
    const Case cases[] = {
        {"a row of 200, 300, 200, spacing 10, in 600",
         {ScrollDir::Horizontal, Layout::Row, {200, 300, 200}, 10, 600},
         {200, -60, -320}},
        {"a column of 100, 200, 60, spacing 10, in 400",
         {ScrollDir::Vertical, Layout::Column, {100, 200, 60}, 10, 400},
         {-150, 10, 150}},
        {"a vertical grid, cells 100 high, spacing 20, in 500",
         {ScrollDir::Vertical, Layout::Grid, {100, 100, 100, 100}, 20, 500},
         {-200, -80, 40, 160}},
        {"a horizontal grid, cells 150 wide, spacing 10, in 600",
         {ScrollDir::Horizontal, Layout::Grid, {150, 150, 150}, 10, 600},
         {225, 65, -95}},
        {"an empty row", {ScrollDir::Horizontal, Layout::Row, {}, 10, 600}, {}},
    };
    for (const Case& c : cases) {
        ScrollPageOne& pager = Make(c.shape);
        EXPECT_EQ(pager.ChildrenPos(), c.expected) << c.name;
        auto* view = pager.GetComponent<ScrollView>();
        EXPECT_EQ(view->Movement(), ScrollMovement::Clamped) << c.name;
        // Destroyed at once, so that the next round does not have two views under the canvas.
        GameObject::DestroyImmediate(&pager.GetGameObject());
    }
}

TEST_F(Pager, AMismatchedOrMissingPartIsLoggedAndLeavesNoPages) {
    struct Case {
        const char* name;
        PagerShape shape;
        std::vector<const char*> lines;
    };
    // Without a layout two errors are expected: the missing component is reported, and the test
    // for the fitting layout then fails as well.
    const Case cases[] = {
        {"a vertical pager over a row",
         {ScrollDir::Vertical, Layout::Row, {100, 100}, 0, 300},
         {"Vertical ScrollView is using HorizontalLayoutGroup"}},
        {"a horizontal pager over a column",
         {ScrollDir::Horizontal, Layout::Column, {100, 100}, 0, 300},
         {"Horizontal ScrollView is using VerticalLayoutGroup"}},
        {"no layout",
         {ScrollDir::Horizontal, Layout::None, {100, 100}, 0, 300},
         {"LayoutGroup component is null", "Horizontal ScrollView is using VerticalLayoutGroup"}},
        {"no scroll view",
         {ScrollDir::Horizontal, Layout::Row, {100, 100}, 0, 300, false},
         {"ScrollRect is null"}},
    };
    for (const Case& c : cases) {
        // Opened before Make, because the errors are logged while the pager wakes.
        engine::LogCapture log;
        ScrollPageOne& pager = Make(c.shape);
        EXPECT_TRUE(pager.ChildrenPos().empty()) << c.name;
        EXPECT_EQ(log.Count(engine::LogType::Error), c.lines.size()) << c.name;
        for (const char* line : c.lines) {
            EXPECT_TRUE(log.Contains(engine::LogType::Error, line)) << c.name << ": " << line;
        }
        // Without pages every end of a drag glides to 0; without a scroll view nothing happens.
        const bool vertical = c.shape.dir == ScrollDir::Vertical;
        // Moved 40 off zero, so that gliding back to 0 and staying put can be told apart.
        m_content->SetAnchoredPosition(vertical ? Vector2{0, 40} : Vector2{-40, 0});
        engine::PointerEvent event;
        pager.OnEndDrag(event);
        Frames(90);
        const float along = vertical ? m_content->LocalPosition().y : ContentX();
        EXPECT_NEAR(along, c.shape.withScrollView ? 0 : -40, 0.01) << c.name;
        EXPECT_EQ(pager.CurCenterChildItem(), nullptr) << c.name;
        GameObject::DestroyImmediate(&pager.GetGameObject());
    }
}

TEST_F(Pager, TheClosestPositionTiesToTheEarlierChild) {
    ScrollPageOne& pager = Make({ScrollDir::Horizontal, Layout::Row, {200, 300, 200}, 10, 600});
    struct Case {
        float current, expected;
        int index;
    };
    // 70 is 130 away from both 200 and -60, and -190 is 130 away from both -60 and -320, so the
    // earlier child wins. One unit to either side of -190 decides it by distance. Values far
    // outside get the first or the last child.
    for (const Case& c : {Case{70, 200, 0}, Case{-190, -60, 1}, Case{-189, -60, 1},
                          Case{-191, -320, 2}, Case{1e6f, 200, 0}, Case{-1e6f, -320, 2}}) {
        // No valid index for three children, so it shows whether the call wrote its result.
        int index = 7;
        EXPECT_EQ(pager.FindClosestChildPos(c.current, index), c.expected) << c.current;
        EXPECT_EQ(index, c.index) << c.current;
    }
    EXPECT_EQ(pager.GetChildItemWidth(1), 300);
    EXPECT_EQ(pager.GetChildItemHeight(1), 100);
    EXPECT_THROW(pager.GetChildItemWidth(3), engine::IndexOutOfRangeError);
    EXPECT_THROW(pager.GetChildItemHeight(-1), engine::IndexOutOfRangeError);
}

TEST_F(Pager, ADragReleasedHalfwayGlidesToTheEarlierPage) {
    // Five pages of 200 with spacing 10 in 600: centred at 200, -10, -220, -430, -640; the
    // content (1040 wide) moves between -440 and 0.
    ScrollPageOne& pager =
        Make({ScrollDir::Horizontal, Layout::Row, {200, 200, 200, 200, 200}, 10, 600});
    Step(kFrame);
    DragAlong(300, 185);  // the content ends at -115, halfway between -10 and -220
    // From -115 both -10 and -220 are 105 away, so the tie goes to child 1.
    EXPECT_EQ(pager.TargetPos(), -10);
    EXPECT_EQ(pager.CurCenterChildIndex(), 1);
    EXPECT_TRUE(pager.IsCentering());
    Frames(60);
    EXPECT_FALSE(pager.IsCentering());
    EXPECT_NEAR(ContentX(), -10, ScrollPageOne::kCloseEnough);
    EXPECT_EQ(pager.CurCenterChildItem(), &m_content->GetChild(1)->GetGameObject());

    // A fast flick does not coast on past the page once the glide is done.
    DragAlong(400, 180);
    // From about -10 the drag of 220 ends near -230, which is 10 from -220 and 200 from -430.
    EXPECT_EQ(pager.TargetPos(), -220);
    Frames(120);
    EXPECT_NEAR(ContentX(), -220, ScrollPageOne::kCloseEnough);
    EXPECT_EQ(pager.CurCenterChildIndex(), 2);

    // A new drag stops the glide where it is.
    DragAlong(300, 100);
    // One frame into the glide towards -430 the pointer comes down again. The press alone is not
    // yet a drag; the move of 12 pixels starts one, and that stops the glide.
    Step(kFrame);
    Input().Press({300, 250});
    Step(kFrame);
    Input().Move({312, 250});
    Step(kFrame);
    EXPECT_FALSE(pager.IsCentering());
    Input().Release({312, 250});
    Step(kFrame);
}

TEST_F(Pager, APageBeyondTheEndOfTheRangeGivesWayToTheView) {
    // The first page wants the content at 200, which the view's bounds (-120 to 0) never allow.
    ScrollPageOne& pager = Make({ScrollDir::Horizontal, Layout::Row, {200, 300, 200}, 10, 600});
    auto* view = pager.GetComponent<ScrollView>();
    // Set after Make, since the pager leaves its view clamped when it wakes, and a clamped view
    // could not be pulled past its end.
    view->SetMovement(ScrollMovement::Elastic);
    Step(kFrame);
    DragAlong(300, 550);  // pulled 250 past the left end: the rubber band shows about 103
    // At about 103 the content is 97 from 200 and 163 from -60, so the first child is chosen
    // although its position cannot be reached.
    EXPECT_EQ(pager.TargetPos(), 200);
    EXPECT_EQ(pager.CurCenterChildIndex(), 0);
    Frames(60);
    // The glide must end without reaching its target; otherwise pager and view would go on pulling
    // against each other.
    EXPECT_FALSE(pager.IsCentering());
    EXPECT_NEAR(ContentX(), 0, ScrollView::kSettleDistance);
}

TEST_F(Pager, ScriptsSteerThePager) {
    Make({ScrollDir::Horizontal, Layout::Row, {200, 200, 200, 200, 200}, 10, 600});
    Step(kFrame);
    // Between pages: 20 from -220 and 190 from -10, so child 2 is the nearest.
    m_content->SetAnchoredPosition({-200, 0});
    // The drag methods are called without an event, which the binding has to accept. A number
    // outside the enumeration is refused and the old direction stays. Dir is set back to
    // Horizontal at the end because the glide started by OnEndDrag still has to run along x.
    Lua(R"lua(
        local pager = GameObject.Find("Canvas/View"):GetComponent("ScrollPageOne")
        check(pager ~= nil, "the pager found by its name")
        check(pager.Dir == ScrollDir.Horizontal and ScrollDir.Vertical == 1, "the direction")
        check(ScrollDir.IntToEnum(1) == ScrollDir.Vertical, "IntToEnum")
        check(pager.MoveToCenterSpeed == 10, "the default speed")
        check(pager.CurCenterChildItem == nil, "nothing centred before a drag")
        pager.MoveToCenterSpeed = 60
        pager:OnBeginDrag()
        pager:OnDrag()
        pager:OnEndDrag()
        check(pager.CurCenterChildItem.name == "Item2", "the page nearest to -200")
        check(errorOf(function() pager.Dir = 2 end):find("none of the ScrollDir values"),
              "a direction that is none")
        check(pager.Dir == ScrollDir.Horizontal, "the direction kept")
        pager.Dir = ScrollDir.Vertical
        check(pager.Dir == ScrollDir.Vertical, "the direction written")
        pager.Dir = ScrollDir.Horizontal
    )lua");
    // Twenty frames are enough only because the script raised the speed from 10 to 60.
    Frames(20);
    EXPECT_NEAR(ContentX(), -220, ScrollPageOne::kCloseEnough);
}

}  // namespace
