/*
 * Pulls a list past its ends with a simulated pointer and checks the loading strips, the request
 * to the scripts and their answer. A drag stretches the content through the rubber band; after the
 * release a pull that went far enough sets the end's flag, the content settles at a rest point
 * beyond the end, and the request hook is called. The scripts answer by putting the strips back,
 * shifting the content and clearing the flags, in that order. The fixture records the requests and
 * can give the answer from inside the hook.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/recycle/recycle_fixture.h"
#include "tests/support/ui_placement.h"

namespace {

using engine::HorizontalRecyclingList;
using engine::RectTransform;
using engine::RecyclingList;
using engine::Vector2;
using engine::VerticalRecyclingList;

constexpr Vector2 kDown{0, -1};
constexpr Vector2 kUp{0, 1};
constexpr Vector2 kTopOrigin{0, 50};
constexpr Vector2 kBottomOrigin{0, -50};

// The pointer travel past an end that the rubber band (a 200 pixel view) shows as `shown`.
float PullFor(float shown) {
    // The inverse of shown = 200 * pull / (400 + pull): to show 40 the pointer travels 400 * 40 /
    // 160 = 100. `shown` must stay below 200, which the band only approaches.
    return 400 * shown / (200 - shown);
}

// A list with both strips laid out at their origins and every request recorded.
template <class List>
class PullTest : public recycle_test::ListTest<List> {
  protected:
    PullTest() {
        top = MakeStrip("Top", kTopOrigin);
        bottom = MakeStrip("Bottom", kBottomOrigin);
        // The base class depends on the template parameter, so its members are found only through
        // `this->`.
        this->list->rectTopNetLoading = top;
        this->list->rectDottomNetLoading = bottom;
        this->list->topNetLoadingOriginPS = kTopOrigin;
        this->list->bottomNetLoadingOriginPS = kBottomOrigin;
        this->list->requestUpdateLuaCallback = "mail";
        // The hook is static and captures this fixture; the destructor of ListTest takes it away
        // again.
        RecyclingList::SetRequestHook([this](const std::string& name, int end) {
            requests.push_back(name + ":" + std::to_string(end));
            // Answers while the list is still inside its own request call.
            if (answerAtOnce) {
                this->list->ToOriginPSForTopLoading();
                this->list->ToOrigingPSForButtomLoading();
                this->list->ResetListPs();
                this->list->HideLoading();
            }
        });
    }
    // The strip is a child of the list and not of the content, so scrolling alone doesn't move it.
    RectTransform* MakeStrip(const std::string& name, Vector2 origin) {
        RectTransform* strip =
            tessel_test::PlaceRect(this->list->GetTransform(), name, {0, 0, 200, 50});
        strip->SetAnchoredPosition(origin);
        return strip;
    }
    // Grows as the list scrolls towards its bottom end and is negative past the top end.
    float Y() const { return this->Position().y; }
    // Pulls the content down past its top end until it shows `shown`, and lets go.
    void PullTop(float shown) {
        Vector2 at = this->Drag({200, 240}, kDown, PullFor(shown));
        this->Frames(30);  // held still: the measured velocity fades
        EXPECT_NEAR(Y(), -shown, 0.01);
        // Read before the release, because the list moves the strip again afterwards.
        stripAtRelease = top->AnchoredPosition();
        this->Input().Release(at);
    }
    // From the end of the range, pulls the content up past its bottom end until its
    // out-of-bounds offset is -`shown`, and lets go.
    void PullBottom(float shown) {
        // Normalized position 0 is the bottom end and 1 the top.
        this->list->SetVerticalNormalizedPosition(0);
        Vector2 at = this->Drag({200, 60}, kUp, PullFor(shown));
        this->Frames(30);
        // The position itself would be the range plus `shown`, for example 790 + 90 = 880, so the
        // offset is checked instead.
        EXPECT_NEAR(this->list->OutOfBoundsOffset(this->Position()).y, -shown, 0.01);
        stripAtRelease = bottom->AnchoredPosition();
        this->Input().Release(at);
    }

    RectTransform* top = nullptr;
    RectTransform* bottom = nullptr;
    Vector2 stripAtRelease;
    // One "name:end" entry for each request, where end is 0 for the top and 1 for the bottom.
    std::vector<std::string> requests;
    bool answerAtOnce = false;
};

using VerticalPulls = PullTest<VerticalRecyclingList>;
using HorizontalPulls = PullTest<HorizontalRecyclingList>;

TEST_F(VerticalPulls, ATopPullPastFiftyAsksOnceAndHoldsTheContentAtTheRestPoint) {
    list->addTopRequestLoading = true;
    list->SetTotalCount(1000);
    list->RefillCells();
    struct Case {
        float shown;
        bool armed;
        double frame;
    };
    // A pull of 40 stays below the limit and one of 60 passes it. The last case repeats 60 with a
    // half-second first frame, so that one long step must arm the end and reach the same rest
    // point.
    for (const Case& c : {Case{40, false, kFrame}, Case{60, true, kFrame}, Case{60, true, 0.5}}) {
        SCOPED_TRACE(c.shown);
        requests.clear();
        PullTop(c.shown);
        // While dragging the strip follows the content down from its origin.
        EXPECT_NEAR(stripAtRelease.y, kTopOrigin.y - c.shown, 0.01);
        Step(c.frame);
        EXPECT_EQ(list->showTopLoading, c.armed);
        // One second, enough for the content to settle at the end or at the rest point.
        Frames(60);
        if (!c.armed) {
            EXPECT_NEAR(Y(), 0, 0.01);
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(top->AnchoredPosition(), kTopOrigin);
            continue;
        }
        // Compared exactly: the content has to stop on the rest point and not just near it.
        EXPECT_EQ(Y(), -RecyclingList::kRequestRest);
        EXPECT_EQ(requests, std::vector<std::string>{"mail:0"});
        // The strip came down by the same 50 as the content, from 50 to 0.
        EXPECT_EQ(top->AnchoredPosition(), Vector2(0, 0));
        EXPECT_EQ(bottom->AnchoredPosition(), kBottomOrigin);
        // The scripts report no data: strips back, the rest offset taken back, flags cleared.
        list->ToOriginPSForTopLoading();
        list->ToOrigingPSForButtomLoading();
        // Moves the content 50 up, from -50 to 0.
        list->ResetListPs();
        list->HideLoading();
        EXPECT_NEAR(Y(), 0, 0.01);
        // With the flags cleared nothing may pull the content back to the rest point or ask a
        // second time.
        Frames(30);
        EXPECT_NEAR(Y(), 0, 0.01);
        EXPECT_EQ(top->AnchoredPosition(), kTopOrigin);
        EXPECT_EQ(requests.size(), 1u);
    }
}

TEST_F(VerticalPulls, ABottomPullAsksWhenItsOffsetPassesEighty) {
    list->addBottomRequestLoading = true;
    list->SetTotalCount(20);  // range 0 to 790
    list->RefillCells();
    // The bottom limit is 80, higher than the top's 50, so 70 is still too little here.
    for (auto [shown, armed] : {std::pair{70.0f, false}, std::pair{90.0f, true}}) {
        SCOPED_TRACE(shown);
        requests.clear();
        PullBottom(shown);
        // The strip follows the content up: a pull of 90 takes it from -50 to 40.
        EXPECT_NEAR(stripAtRelease.y, kBottomOrigin.y + shown, 0.01);
        Step(kFrame);
        EXPECT_EQ(list->showBottomLoading, armed);
        Frames(60);
        if (!armed) {
            EXPECT_NEAR(Y(), 790, 0.01);
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(bottom->AnchoredPosition(), kBottomOrigin);
            continue;
        }
        EXPECT_EQ(Y(), 790 + RecyclingList::kRequestRest);
        EXPECT_EQ(requests, std::vector<std::string>{"mail:1"});
        EXPECT_EQ(bottom->AnchoredPosition(), Vector2(0, kBottomOrigin.y + 50));
        // At offset 840 the view starts inside the content, whose last row spans 950 to 990, so
        // that row keeps its cell while the list waits.
        EXPECT_EQ(list->CellAt(19)->GetComponent<recycle_test::RowPainter>()->row, 19);
        // Rows came: the new count without a refill, the strips back, the content 50 further.
        list->SetTotalCount(25);
        list->ToOriginPSForTopLoading();
        list->ToOrigingPSForButtomLoading();
        list->ResetListPs();
        EXPECT_NEAR(Y(), 890, 0.01);
        EXPECT_NE(list->CellAt(21), nullptr) << "the new rows show";
        EXPECT_EQ(bottom->AnchoredPosition(), kBottomOrigin);
        list->HideLoading();
    }
}

TEST_F(VerticalPulls, ArmingOneEndClearsTheOther) {
    list->SetTotalCount(20);
    list->RefillCells();
    // Only the bottom end loads; a top request left from before is cleared by arming it.
    list->addBottomRequestLoading = true;
    // Set by hand, since the top end is switched off and can't arm itself.
    list->showTopLoading = true;
    PullBottom(90);
    Step(kFrame);
    EXPECT_FALSE(list->showTopLoading);
    EXPECT_TRUE(list->showBottomLoading);
    Frames(60);
    list->ResetListPs();
    list->HideLoading();
    // PullTop expects to start from offset 0, so the content must be back at the top first.
    list->SetVerticalNormalizedPosition(1);
    // And the other way round.
    list->addBottomRequestLoading = false;
    list->addTopRequestLoading = true;
    list->showBottomLoading = true;
    // Drops the bottom request of the first half, so the last check sees the top one alone.
    requests.clear();
    PullTop(60);
    Step(kFrame);
    EXPECT_TRUE(list->showTopLoading);
    EXPECT_FALSE(list->showBottomLoading);
    Frames(60);
    EXPECT_EQ(requests, std::vector<std::string>{"mail:0"});
}

TEST_F(VerticalPulls, AnEndSwitchedOffNeitherMovesItsStripNorAsks) {
    list->addBottomRequestLoading = true;
    list->SetTotalCount(20);
    list->RefillCells();
    // The same 60 arms the top end when it is switched on; here the content must return to 0
    // without stopping at the rest point.
    PullTop(60);
    EXPECT_EQ(stripAtRelease, kTopOrigin);
    Frames(60);
    EXPECT_FALSE(list->showTopLoading);
    EXPECT_NEAR(Y(), 0, 0.01);
    EXPECT_EQ(top->AnchoredPosition(), kTopOrigin);
    EXPECT_TRUE(requests.empty());
}

TEST_F(VerticalPulls, AScriptThatAnswersAtOnceFindsTheContentAtItsRestPoint) {
    list->addTopRequestLoading = true;
    list->SetTotalCount(20);
    list->RefillCells();
    answerAtOnce = true;
    PullTop(60);
    Frames(60);
    // The answer comes from within the hook and still leads to just one request.
    EXPECT_EQ(requests, std::vector<std::string>{"mail:0"});
    EXPECT_FALSE(list->showTopLoading);
    EXPECT_NEAR(Y(), 0, 0.01) << "the answer's 50 up lands on the top end";
}

TEST_F(HorizontalPulls, NeverAskTheScripts) {
    list->addTopRequestLoading = true;
    list->addBottomRequestLoading = true;
    // A horizontal list doesn't scroll vertically by itself, so without this the pull wouldn't
    // move the content.
    list->SetVertical(true);
    list->SetTotalCount(20);
    list->RefillCells();
    PullTop(60);
    Frames(60);
    EXPECT_TRUE(list->showTopLoading) << "armed and held like a vertical list";
    EXPECT_EQ(Y(), -RecyclingList::kRequestRest);
    EXPECT_TRUE(requests.empty());
}

}  // namespace
