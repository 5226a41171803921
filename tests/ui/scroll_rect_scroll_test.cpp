/*
 * Checks a component that reveals a list's cells one after another and scrolls to keep the newest
 * in view. The tests build a list, add the component, advance time in quarter-second frames, and
 * compare the number of revealed cells, the scroll position and the running state. They also cover
 * stopping, hiding the list midway, lists that lack a needed part, and control from Lua. Build has
 * to run before the other helpers, because they read the view and content it stores.
 */
#include "ui/scroll_rect_scroll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/linear_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "tests/ui/controls_fixture.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::ScrollView;
using Tessel::ScrollRectScroll;

// A quarter is exact in binary, so two frames add up to exactly the default interval of 0.5 s,
// with no rounding to shift a reveal by a frame.
constexpr double kQuarter = 0.25;

class Reveal : public tessel_test::ControlsTest {
  protected:
    Reveal() : ControlsTest("reveal") {}

    // A view 100 x 300 whose content (500 high) lists five cells of 100 in a column, each with
    // a hidden "CellContent" unless `missing` names its 1-based number. Laid out by one frame.
    void Build(bool column = true, int missing = 0) {
        GameObject& view = PlaceImage(m_canvas->GetTransform(), "List", {0, 0, 100, 300});
        m_view = view.AddComponent<ScrollView>();
        m_view->SetHorizontal(false);
        m_content = tessel_test::PlaceRect(view.GetTransform(), "Content", {0, 0, 100, 500});
        // Anchor and pivot are both at the top left, so position 0 puts the content's top edge on
        // the view's.
        m_content->SetAnchors({0, 1}, {0, 1});
        m_content->SetPivot({0, 1});
        m_content->SetAnchoredPosition({0, 0});
        m_view->SetContent(m_content);
        if (column) {
            m_content->GetGameObject().AddComponent<engine::ColumnLayout>();
        } else {
            m_content->GetGameObject().AddComponent<engine::RowLayout>();
        }
        for (int i = 1; i <= 5; ++i) {
            GameObject& cell =
                Place(m_content->GetTransform(), "Cell" + std::to_string(i), {0, 0, 100, 100});
            // With the pivot in the middle, a cell's position is its centre, 50 away from its
            // lower edge.
            static_cast<RectTransform&>(cell.GetTransform()).SetPivot({0.5f, 0.5f});
            GameObject& inner = Place(cell.GetTransform(), i == missing ? "Other" : "CellContent",
                                      {0, 0, 100, 100});
            inner.SetActive(false);
        }
        // Places the cells before the component exists, so this frame does not count towards any
        // reveal.
        Step(kQuarter);
    }

    // How many cells show their content, counted from the first.
    int Revealed() const {
        int count = 0;
        for (int i = 0; i < m_content->ChildCount(); ++i) {
            // Taken by position and not by name, so a cell whose child is called "Other" can be
            // counted too.
            engine::Transform* inner = m_content->GetChild(i)->GetChild(0);
            // The object's own flag is read, so the count holds while the whole list is inactive.
            count += inner->GetGameObject().ActiveSelf() ? 1 : 0;
        }
        return count;
    }
    float Normalized() const { return m_view->VerticalNormalizedPosition(); }

    ScrollRectScroll* Start() { return m_view->GetGameObject().AddComponent<ScrollRectScroll>(); }

    // Both point into the list made by the latest Build and must not be used between destroying
    // that list and building again.
    ScrollView* m_view = nullptr;
    RectTransform* m_content = nullptr;
};

TEST_F(Reveal, CellsAppearEveryIntervalAndTheNewestStaysInView) {
    Build();
    ScrollRectScroll* reveal = Start();
    EXPECT_EQ(Revealed(), 0);
    // Quarter-second frames: a cell every second frame from the first frame on.
    struct Expected {
        int revealed;
        float normalized;
        bool running;
    };
    // Cell 4 ends 400 below the top, 100 past the 300 high view. With 500 - 300 = 200 to scroll,
    // the position is 1 - 100/200 = 0.5. Cell 5 ends at 500 and needs the full 200, which gives 0.
    // Frame 11 finds no sixth cell and ends the run.
    const Expected frames[] = {
        {1, 1, true},    {1, 1, true},    {2, 1, true}, {2, 1, true}, {3, 1, true},  {3, 1, true},
        {4, 0.5f, true}, {4, 0.5f, true}, {5, 0, true}, {5, 0, true}, {5, 0, false}, {5, 0, false},
    };
    int frame = 1;
    for (const Expected& e : frames) {
        Step(kQuarter);
        EXPECT_EQ(Revealed(), e.revealed) << "frame " << frame;
        EXPECT_NEAR(Normalized(), e.normalized, 1e-4) << "frame " << frame;
        EXPECT_EQ(reveal->IsRevealing(), e.running) << "frame " << frame;
        ++frame;
    }
    // The index is 1-based and ends one past the last of the five cells.
    EXPECT_EQ(reveal->PlayIndex(), 6);
}

TEST_F(Reveal, StoppingScrollsToTheEndAndKeepsTheRestHidden) {
    Build();
    ScrollRectScroll* reveal = Start();
    Step(kQuarter);
    Step(kQuarter);
    Step(kQuarter);
    ASSERT_EQ(Revealed(), 2);
    reveal->ToStopScrollMax();
    EXPECT_FALSE(reveal->IsRevealing());
    EXPECT_NEAR(Normalized(), 0, 1e-4);
    // Three seconds, long enough for the remaining three cells had the reveal gone on.
    for (int i = 0; i < 12; ++i) {
        Step(kQuarter);
    }
    EXPECT_EQ(Revealed(), 2);
    // Enabled again it stays stopped.
    reveal->GetGameObject().SetActive(false);
    reveal->GetGameObject().SetActive(true);
    Step(kQuarter);
    Step(kQuarter);
    EXPECT_EQ(Revealed(), 2);
}

TEST_F(Reveal, StoppedBeforeItsFirstEnablingItRevealsNothing) {
    Build();
    GameObject& list = m_view->GetGameObject();
    // Inactive while the component is added, so the stop comes before its first enabling and has
    // to be remembered.
    list.SetActive(false);
    auto* reveal = list.AddComponent<ScrollRectScroll>();
    reveal->ToStopScrollMax();
    list.SetActive(true);
    for (int i = 0; i < 8; ++i) {
        Step(kQuarter);
    }
    EXPECT_EQ(Revealed(), 0);
    EXPECT_FALSE(reveal->IsRevealing());
}

TEST_F(Reveal, ADeactivatedListGoesOnWhereItWasWhenShownAgain) {
    Build();
    ScrollRectScroll* reveal = Start();
    Step(kQuarter);
    Step(kQuarter);
    Step(kQuarter);
    ASSERT_EQ(Revealed(), 2);
    GameObject& list = reveal->GetGameObject();
    list.SetActive(false);
    // Two seconds hidden would be worth four cells; time spent inactive must not count.
    for (int i = 0; i < 8; ++i) {
        Step(kQuarter);
    }
    EXPECT_EQ(Revealed(), 2);
    list.SetActive(true);
    EXPECT_TRUE(reveal->IsRevealing());
    // Cell 2 appeared in the last frame before hiding, so cell 3 is due two active frames later,
    // in the second one from here.
    Step(kQuarter);
    EXPECT_EQ(Revealed(), 2);
    Step(kQuarter);
    EXPECT_EQ(Revealed(), 3);
    for (int i = 0; i < 8; ++i) {
        Step(kQuarter);
    }
    EXPECT_EQ(Revealed(), 5);
    EXPECT_FALSE(reveal->IsRevealing());
}

TEST_F(Reveal, AMissingLayoutOrCellContentIsAnError) {
    {
        Build(false);
        engine::LogCapture log;
        ScrollRectScroll* reveal = Start();
        // More frames than a full reveal takes, so a cell that was merely late would show up.
        for (int i = 0; i < 12; ++i) {
            Step(kQuarter);
        }
        EXPECT_TRUE(Logged(log, "has no vertical list layout"));
        EXPECT_FALSE(reveal->IsRevealing());
        EXPECT_EQ(Revealed(), 0);
        reveal->ToStopScrollMax();  // harmless
        // The next block builds another "List" under the same canvas, so this one has to go first.
        GameObject::DestroyImmediate(&m_view->GetGameObject());
    }
    {
        Build(true, 3);
        engine::LogCapture log;
        ScrollRectScroll* reveal = Start();
        for (int i = 0; i < 12; ++i) {
            Step(kQuarter);
        }
        EXPECT_TRUE(Logged(log, "cell 3 'Cell3' has no child named \"CellContent\""));
        EXPECT_FALSE(reveal->IsRevealing());
        EXPECT_EQ(Revealed(), 2);
        // The index stays on the cell that failed, after cells 1 and 2 were shown.
        EXPECT_EQ(reveal->PlayIndex(), 3);
        GameObject::DestroyImmediate(&m_view->GetGameObject());
    }
    {
        engine::LogCapture log;
        GameObject& bare = PlaceImage(m_canvas->GetTransform(), "Bare", {0, 0, 10, 10});
        // The list is active, so the error is logged while the component is being added, without a
        // frame.
        bare.AddComponent<ScrollRectScroll>();
        EXPECT_TRUE(Logged(log, "ScrollRectScroll: 'Bare' has no scroll view"));
    }
}

TEST_F(Reveal, ScriptsSetTheIntervalAndStopIt) {
    Build();
    GameObject& list = m_view->GetGameObject();
    // Keeps the reveal from beginning until the script has changed the interval.
    list.SetActive(false);
    list.AddComponent<ScrollRectScroll>();
    Lua(R"lua(
        local list = GameObject.Find("Canvas").transform:Find("List").gameObject
        local reveal = list:GetComponent("ScrollRectScroll")
        check(reveal ~= nil, "found by its name")
        check(reveal.interval == 0.5, "the default interval")
        reveal.interval = 0.25
        list:SetActive(true)
    )lua");
    // At an interval of 0.25 s each frame reveals one cell, so three frames give three.
    Step(kQuarter);
    Step(kQuarter);
    Step(kQuarter);
    EXPECT_EQ(Revealed(), 3);
    Lua(R"lua(
        GameObject.Find("Canvas/List"):GetComponent("ScrollRectScroll"):ToStopScrollMax()
    )lua");
    Step(kQuarter);
    Step(kQuarter);
    EXPECT_EQ(Revealed(), 3);
    EXPECT_NEAR(Normalized(), 0, 1e-4);
}

}  // namespace
