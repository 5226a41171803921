/*
 * Checks which rows of a recycling list have cells at a given offset, how cells pass through the
 * pool, how the list moves when dragged or flung, what is drawn, and how templates carry its
 * settings. The expected rows are worked out from the row geometry alone and compared with the
 * list after each move. The test cells write the messages they get into one shared log, and
 * TakeMessages empties it, so a check sees what came since the last call. A test therefore clears
 * the log before a step whose messages it compares.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/core/errors.h"
#include "engine/ui/canvas_drawing.h"
#include "tests/engine/recycle/recycle_fixture.h"
#include "tests/engine/ui/picture_probes.h"

namespace {

using engine::GameObject;
using engine::HorizontalRecyclingList;
using engine::RectTransform;
using engine::ScrollMovement;
using engine::Vector2;
using engine::VerticalRecyclingList;

using VerticalLists = recycle_test::ListTest<VerticalRecyclingList>;
using HorizontalLists = recycle_test::ListTest<HorizontalRecyclingList>;

// Screen y grows upwards: a drag down reveals what lies above, a drag up moves on to later rows.
constexpr Vector2 kDown{0, -1};
constexpr Vector2 kUp{0, 1};

// The rows a view 200 long shows at content offset `y` (rows of 40, spacing 10).
std::pair<int, int> RowsAt(float y, int count) {
    // The first row whose bottom edge, 50 i + 40, lies below the view's top edge. At y = 125 this
    // is floor(1.7) + 1 = 2. A row that only touches the edge doesn't count: y = 40 gives 1. The
    // clamp to 0 matters while the content is pulled past its top.
    int first = std::max(0, static_cast<int>(std::floor((y - 40) / 50)) + 1);
    // The last row that starts before the view ends. At y = 125 this is ceil(6.5) - 1 = 6; at y =
    // 0 it is 3, since row 4 starts exactly at 200.
    int last = std::min(count - 1, static_cast<int>(std::ceil((y + 200) / 50)) - 1);
    return {first, last};
}

// Compares the list with RowsAt: an unbroken run of active cells, each told its row and placed
// there. The ASSERT leaves only this helper, so the calling test goes on after a missing cell.
void ExpectCellsFor(const engine::RecyclingList& list, float y) {
    auto [first, last] = RowsAt(y, list.TotalCount());
    EXPECT_EQ(list.FirstCellIndex(), first) << "at " << y;
    EXPECT_EQ(list.CellCount(), last - first + 1) << "at " << y;
    for (int row = first; row <= last; ++row) {
        GameObject* cell = list.CellAt(row);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_TRUE(cell->ActiveSelf());
        // The painter keeps the last row it was told, so a reused cell that wasn't filled again
        // would show its old row here.
        EXPECT_EQ(cell->GetComponent<recycle_test::RowPainter>()->row, row);
        // Top-left corner at content (0, -50 row); the pivot is the centre.
        auto& rect = static_cast<RectTransform&>(cell->GetTransform());
        EXPECT_FLOAT_EQ(rect.AnchoredPosition().y, -50.0f * row - 20) << row;
        EXPECT_FLOAT_EQ(rect.AnchoredPosition().x, 100) << row;
    }
}

TEST_F(VerticalLists, OnlyTheRowsInViewHaveCellsAndMovingReusesThem) {
    list->SetTotalCount(1000);
    EXPECT_FLOAT_EQ(content->SizeDelta().y, 1000 * 40 + 999 * 10);
    EXPECT_FLOAT_EQ(list->BottomLimit(), 49990 - 200);
    EXPECT_EQ(list->CellCount(), 0) << "no cells before the first refill";

    list->RefillCells();
    EXPECT_EQ(TakeMessages(), "index 0, index 1, index 2, index 3");
    ExpectCellsFor(*list, 0);

    // Moved by other code: the list notices after the frame.
    content->SetAnchoredPosition({0, 125});
    Step(kFrame);
    // The rows that leave are returned before the new ones are filled, so rows 4 to 6 need only
    // one new cell beside the two given back. Rows 2 and 3 stay in view and get no message.
    EXPECT_EQ(TakeMessages(), "return 0, return 1, index 4, index 5, index 6");
    ExpectCellsFor(*list, 125);

    list->SetVerticalNormalizedPosition(0.4f);
    float far = Position().y;
    // Normalized 1 is the top, so 0.4 lies 0.6 of the range down, at 29874.
    EXPECT_NEAR(far, 0.6f * 49790, 0.01);
    ExpectCellsFor(*list, far);
    list->SetVerticalNormalizedPosition(0);
    // The end of the range shows just four rows, 996 to 999, which leaves one of the five cells
    // waiting in the pool.
    ExpectCellsFor(*list, 49790);
    EXPECT_EQ(list->CellAt(999)->GetComponent<recycle_test::RowPainter>()->row, 999);

    // Never more cells than a view's worth were made, and the spare ones wait in the pool.
    engine::CellPool* pool = engine::CellPools::Global().Find("Row");
    EXPECT_EQ(pool->CreatedCount(), 5u);
    EXPECT_EQ(pool->WaitingCount(), 5u - list->CellCount());

    // A refill from an offset puts that row at the top and tells every cell its row again.
    TakeMessages();
    // Unlike a move, a refill returns all the cells first and then fills the new rows.
    list->RefillCells(10);
    EXPECT_FLOAT_EQ(Position().y, 500);
    ExpectCellsFor(*list, 500);
    EXPECT_EQ(TakeMessages(),
              "return 996, return 997, return 998, return 999, index 10, index 11, "
              "index 12, index 13");
    // Row 998 starts at 49900, beyond the limit of 49790, so it can't come to the top.
    list->RefillCells(998);
    EXPECT_FLOAT_EQ(Position().y, 49790) << "as far as the range allows";
}

TEST_F(VerticalLists, CountAndLayoutChangesKeepTheRowsThatStay) {
    list->SetTotalCount(10);
    list->RefillCells();
    TakeMessages();
    // Three rows are 3 * 40 + 2 * 10 = 140 long, less than the view, which gives a limit of 0.
    // Only row 3 loses its cell; the others get no message.
    list->SetTotalCount(3);
    EXPECT_EQ(TakeMessages(), "return 3");
    EXPECT_FLOAT_EQ(list->BottomLimit(), 0) << "a short content rests at the top";
    list->SetTotalCount(10);
    EXPECT_EQ(TakeMessages(), "index 3");
    // A negative count is taken as 0, and all the cells go back to the pool.
    list->SetTotalCount(-1);
    EXPECT_EQ(list->TotalCount(), 0);
    EXPECT_EQ(list->CellCount(), 0);
    EXPECT_EQ(TakeMessages(), "return 0, return 1, return 2, return 3");

    // The list was refilled earlier, so a new count is enough to bring its cells back.
    list->SetTotalCount(10);
    // The first value is the left padding and the third the top one. Row 3 now spans 165 to 205
    // and still shows, while row 4 starts at 215.
    list->SetPadding({5, 0, 15, 0});
    EXPECT_EQ(list->CellCount(), 4) << "row 3 now ends at 205";
    auto& first = static_cast<RectTransform&>(list->CellAt(0)->GetTransform());
    // The pivot is the cell's centre: 5 + 100 across and 15 + 20 down.
    EXPECT_EQ(first.AnchoredPosition(), Vector2(105, -35));
    EXPECT_FLOAT_EQ(content->SizeDelta().y, 15 + 10 * 40 + 9 * 10);
    // Bad numbers are refused before the layout changes, so the content keeps its length of 505.
    EXPECT_THROW(list->SetSpacing(NAN), engine::ArgumentError);
    EXPECT_THROW(list->SetPadding({0, 0, INFINITY, 0}), engine::ArgumentError);
    EXPECT_FLOAT_EQ(content->SizeDelta().y, 15 + 10 * 40 + 9 * 10) << "bad values change nothing";

    // A cell destroyed by other code is replaced at the next update.
    GameObject* second = list->CellAt(1);
    engine::Object::DestroyImmediate(second);
    TakeMessages();
    // At offset 1 the same rows 0 to 3 are in view, so a lone "index 1" shows that just the lost
    // cell was replaced and the others were left alone.
    content->SetAnchoredPosition({0, 1});
    Step(kFrame);
    ASSERT_NE(list->CellAt(1), nullptr);
    EXPECT_EQ(TakeMessages(), "index 1");
}

TEST_F(VerticalLists, APullPastTheTopSpringsBackAsTheScrollViewDoes) {
    list->SetTotalCount(1000);
    list->RefillCells();
    Drag({200, 240}, kDown, 100);
    EXPECT_NEAR(Position().y, -40, 1e-3) << "the rubber band shows 40 of a 100 pull";
    // Holding still lets the measured velocity fade, so the spring starts from rest, as the
    // formula below assumes.
    Frames(60);
    // The point where the drag ended: 240 - 12 - 100.
    Input().Release({200, 128});
    std::vector<float> path;
    for (int frame = 1; frame <= 30; ++frame) {
        Step(kFrame);
        path.push_back(Position().y);
    }
    // A critically damped spring released from -40 without speed. After 6 frames (t = 0.1) it
    // gives -40 * 3 * exp(-2), about -16.2, and after 12 about -3.7. path[i] holds the position
    // after i + 1 frames, hence the index 5 for frame 6.
    auto expected = [](double t) { return -40 * (1 + 20 * t) * std::exp(-20 * t); };
    EXPECT_NEAR(path[5], expected(6 * kFrame), 0.5);
    EXPECT_NEAR(path[11], expected(12 * kFrame), 0.3);
    // The formula would still be about 0.12 away at frame 24; the list must have come to rest by
    // then and stay exactly there.
    EXPECT_NEAR(path[23], 0, 1e-3);
    EXPECT_EQ(path.back(), path[23]);
    ExpectCellsFor(*list, path.back());
}

TEST_F(VerticalLists, AFlingCoastsByTheDecelerationAndTheCellsFollow) {
    list->SetTotalCount(1000);
    list->RefillCells();
    list->SetDecelerationRate(0.25f);
    Drag({200, 100}, kUp, 120, 6);  // 20 pixels a frame
    Input().Release({200, 232});
    Step(kFrame);
    float speed = list->Velocity().y;
    // The drag ran at 20 pixels a frame, 1200 a second. The list measures its own speed, so only a
    // lower bound is checked and the measured value starts the calculation below.
    ASSERT_GT(speed, 500);
    float y = Position().y;
    int frames = 0;
    // Repeats the coasting step by step beside the list. The limit of 600 frames keeps the loop
    // from running on if the list never stops.
    while (!list->Velocity().SameBits(Vector2::Zero()) && frames < 600) {
        Step(kFrame);
        ++frames;
        // The rate is what remains after one second: 0.25 leaves about 0.977 of the speed after
        // each frame.
        speed *= std::pow(0.25f, static_cast<float>(kFrame));
        // The speed is cut to zero before the position is advanced, so the frame that stops the
        // list doesn't move it.
        if (std::fabs(speed) < engine::ScrollView::kStopSpeed) {
            speed = 0;
        }
        y += speed * static_cast<float>(kFrame);
        ASSERT_NEAR(Position().y, y, 0.05) << "frame " << frames;
    }
    EXPECT_LT(frames, 600);
    ExpectCellsFor(*list, Position().y);
}

TEST_F(VerticalLists, AClampedListStopsAtTheEndOfItsRange) {
    list->SetTotalCount(20);  // range 0 to 790
    list->SetMovement(ScrollMovement::Clamped);
    list->RefillCells();
    list->SetVerticalNormalizedPosition(0.1f);
    // The list starts at 0.9 * 790 = 711 with 79 left to go. At about 50 pixels a frame it would
    // run well past the end if it weren't clamped.
    list->SetVelocity({0, 3000});
    Frames(30);
    EXPECT_FLOAT_EQ(Position().y, 790);
    // The velocity must be cleared too, not only the position held at the end.
    EXPECT_TRUE(list->Velocity().SameBits(Vector2::Zero()));
    ExpectCellsFor(*list, 790);
    EXPECT_EQ(list->CellAt(19)->GetComponent<recycle_test::RowPainter>()->row, 19);
}

TEST_F(VerticalLists, NormalizedPositionsRoundTrip) {
    list->SetTotalCount(1000);
    list->RefillCells();
    for (float n : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f}) {
        list->SetNormalizedPosition({0, n});
        EXPECT_NEAR(list->NormalizedPosition().y, n, 1e-5) << n;
        // Normalized y runs against the offset: 0.25 lies at 0.75 * 49790 = 37342.5.
        EXPECT_NEAR(Position().y, (1 - n) * 49790, 0.01) << n;
        ExpectCellsFor(*list, Position().y);
    }
    EXPECT_THROW(list->SetVerticalNormalizedPosition(NAN), engine::ArgumentError);
}

TEST_F(HorizontalLists, RunFromTheLeftAndRoundTripTheirPosition) {
    // Only the height is given here; the list sets the width from its cells.
    content->SetSizeDelta({0, 200});
    list->SetTotalCount(50);  // cells 200 wide: the content is 50 x 200 + 49 x 10 = 10490 wide
    list->RefillCells();
    EXPECT_FLOAT_EQ(content->SizeDelta().x, 10490);
    // Column 0 fills the whole 200 wide view and column 1 starts at 210.
    EXPECT_EQ(TakeMessages(), "index 0");
    EXPECT_FALSE(list->Vertical());
    // Goes to the right end and then back, so cells are needed on both sides of the run.
    for (float n : {0.0f, 0.5f, 1.0f, 0.2f}) {
        list->SetHorizontalNormalizedPosition(n);
        EXPECT_NEAR(list->NormalizedPosition().x, n, 1e-5) << n;
        // The content moves left as the list scrolls right, so its position is the negative
        // offset.
        float x = -Position().x;
        EXPECT_NEAR(x, n * 10290, 0.01);
        // Columns step 210; the view shows x to x + 200.
        int first = static_cast<int>(std::floor((x - 200) / 210)) + 1;
        int last = static_cast<int>(std::ceil((x + 200) / 210)) - 1;
        ASSERT_EQ(list->FirstCellIndex(), first) << n;
        ASSERT_EQ(list->CellCount(), std::min(last, 49) - first + 1) << n;
        auto& rect = static_cast<RectTransform&>(list->CellAt(first)->GetTransform());
        EXPECT_FLOAT_EQ(rect.AnchoredPosition().x, 210.0f * first + 100);
    }
}

TEST_F(VerticalLists, ARowIsOnlyAsVisibleAsItsRectangle) {
    // A drawn series of a drag: rows alternate red and blue over the dark view, cut at its
    // edges. Row i shows from screen y 250 + y - 50 i down 40 pixels.
    engine::CanvasDrawing::Current();
    list->SetTotalCount(100);
    list->RefillCells();
    Step(kFrame);
    const engine::Color32 red{255, 0, 0, 255};
    const engine::Color32 blue{0, 0, 255, 255};
    // The list's own background shows between the rows: 0.2 * 255 = 51.
    const engine::Color32 gap{51, 51, 51, 255};
    const engine::Color32 black{0, 0, 0, 255};
    auto frame = []() -> const engine::RenderTexture& {
        return engine::CanvasDrawing::Current().FrameBuffer();
    };
    // At rest row 0 covers screen y 250 to 210, row 1 200 to 160 and row 3 100 to 60. The two
    // black points lie just above and just left of the list.
    ui_test::ExpectPicture(frame(), m_data.Path(), "list at rest",
                           {{200, 230, red},
                            {200, 205, gap},
                            {200, 180, blue},
                            {200, 80, blue},
                            {200, 252, black},
                            {99, 230, black}});
    Input().Press({200, 100});
    Step(kFrame);
    // This 12 pixel move only starts the drag; the offset counts from here, so the steps below
    // give 25, 50 and 75.
    Input().Move({200, 112});
    Step(kFrame);
    for (int i = 1; i <= 3; ++i) {
        Input().Move({200, 112 + 25.0f * i});
        Step(kFrame);
        float y = Position().y;
        ASSERT_NEAR(y, 25.0f * i, 1e-3);
        // The row under screen y 195 at this offset, and the next one 5 pixels below its top.
        int row = static_cast<int>(std::floor((250 + y - 195) / 50));
        ui_test::ExpectPicture(
            frame(), m_data.Path(), "list dragged " + std::to_string(i),
            {{200, 195, row % 2 == 0 ? red : blue},
             {200, static_cast<int>(250 + y - 50 * (row + 1) - 5), (row + 1) % 2 == 0 ? red : blue},
             {200, 252, black}});
    }
    Input().Release({200, 187});
    Step(kFrame);
}

// The list on the root refers to its children by their component ids, so loading has to resolve
// references to objects further down.
constexpr const char* kListTemplate = R"({"root": {"name": "Bag", "components": [
    {"type": "RectTransform", "settings": {"sizeDelta": [200, 200]}},
    {"type": "VerticalRecyclingList", "settings": {"content": {"$ref": "content"},
     "movementType": "clamped", "cellTemplate": "Row", "totalCount": 30, "spacing": 4,
     "padding": [1, 2, 3, 4], "poolInitialSize": 6, "poolGrowth": "double",
     "addTopRequestLoading": true, "addBottomRequestLoading": true,
     "requestUpdateLuaCallback": "bag", "rectTopNetLoading": {"$ref": "top"},
     "rectDottomNetLoading": {"$ref": "bottom"}, "topNetLoadingOriginPS": [0, 50],
     "bottomNetLoadingOriginPS": [0, -50]}}],
  "children": [
    {"name": "Content", "components": [{"type": "RectTransform", "id": "content"}]},
    {"name": "Top", "components": [{"type": "RectTransform", "id": "top"}]},
    {"name": "Bottom", "components": [{"type": "RectTransform", "id": "bottom"}]}]}})";

TEST_F(VerticalLists, TemplatesCarryTheListWithItsSettings) {
    auto layout = engine::ObjectTemplate::FromJson("bag", kListTemplate);
    // The first list comes from the template and the second is copied from the live first one, so
    // both ways of creating it must carry the settings.
    GameObject* original = engine::Instantiate(*layout, &canvas->GetTransform());
    GameObject* copy = engine::Instantiate(*original, &canvas->GetTransform());
    for (GameObject* root : {original, copy}) {
        auto* bag = root->GetComponent<VerticalRecyclingList>();
        ASSERT_NE(bag, nullptr);
        // Looked up below each root, so a copy that still referred to the original's children
        // would fail.
        EXPECT_EQ(bag->Content(), root->GetTransform().Find("Content"));
        EXPECT_EQ(bag->Movement(), ScrollMovement::Clamped);
        EXPECT_FALSE(bag->Horizontal());
        EXPECT_EQ(bag->CellTemplateName(), "Row");
        EXPECT_EQ(bag->TotalCount(), 30);
        EXPECT_EQ(bag->Spacing(), 4);
        EXPECT_EQ(bag->Padding(), (engine::ListPadding{1, 2, 3, 4}));
        EXPECT_EQ(bag->PoolSettings().initialSize, 6);
        EXPECT_EQ(bag->PoolSettings().growth, engine::CellPoolGrowth::Double);
        EXPECT_TRUE(bag->addTopRequestLoading && bag->addBottomRequestLoading);
        EXPECT_EQ(bag->requestUpdateLuaCallback, "bag");
        EXPECT_EQ(bag->rectTopNetLoading.Get(), root->GetTransform().Find("Top"));
        EXPECT_EQ(bag->rectDottomNetLoading.Get(), root->GetTransform().Find("Bottom"));
        EXPECT_EQ(bag->topNetLoadingOriginPS, Vector2(0, 50));
        EXPECT_EQ(bag->bottomNetLoadingOriginPS, Vector2(0, -50));
        // The rows start at 3 + 44 i, so a sixth would start at 223, outside the view.
        bag->RefillCells();
        EXPECT_EQ(bag->FirstCellIndex(), 0);
        EXPECT_EQ(bag->CellCount(), 5) << "rows of 44 from 3: the fifth starts at 179";
    }
    // A growth rule that doesn't exist, a padding with too few values and a count that isn't a
    // number.
    for (const char* bad :
         {R"("poolGrowth": "triple")", R"("padding": [1, 2])", R"("totalCount": "many")"}) {
        std::string text = std::string(R"({"root": {"components": [{"type": "RectTransform"},
            {"type": "HorizontalRecyclingList", "settings": {)") +
                           bad + "}}]}}";
        // The text is valid JSON and must parse here; the bad setting is reported when the object
        // is built.
        auto broken = engine::ObjectTemplate::FromJson("broken", text);
        EXPECT_THROW(engine::Instantiate(*broken), engine::FormatError) << bad;
    }
}

}  // namespace
