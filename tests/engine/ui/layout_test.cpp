/*
 * Builds small trees of rectangles under a canvas, lets a frame lay them out and compares the
 * resulting places and sizes. Layout components place the children of their object; the sizes that
 * children ask for, through images, texts, overrides or nested layouts, travel up before places
 * travel down. PlaceOf turns a child's rectangle into distances from its parent's top-left corner,
 * the form in which most expectations are written. Layout is settled in Step, so children and
 * settings come before it and checks after. Later tests also load layouts from JSON and compare
 * pixels of a drawn picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_overrides.h"
#include "engine/ui/linear_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/size_fitter.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/picture_probes.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::ColumnLayout;
using engine::ContentAlignment;
using engine::GameObject;
using engine::GridCorner;
using engine::GridCountRule;
using engine::GridLayout;
using engine::LayoutOverrides;
using engine::LayoutPadding;
using engine::RectAxis;
using engine::RectTransform;
using engine::RowLayout;
using engine::SizeFit;
using engine::SizeFitter;
using engine::Vector2;

constexpr RectAxis kH = RectAxis::Horizontal;
constexpr RectAxis kV = RectAxis::Vertical;

// A child's rectangle measured from its parent's top-left corner, y downward.
struct Place {
    float left, top, width, height;
};

// LocalPosition is where the child's pivot lies, and LocalRect is measured from that pivot, so
// their sum gives the edges whatever the pivot is. For a 40x20 child with a central pivot at
// (-125, 36) in a centred 300x100 parent: the left edge is -125 - 20 = -145, which is 5 from the
// parent's -150, and the top edge is 36 + 10 = 46, which is 4 below the parent's 50.
Place PlaceOf(const RectTransform& child) {
    engine::Rect parent = child.ParentRect();
    engine::Rect own = child.LocalRect();
    float x = child.LocalPosition().x + own.x;
    float yMax = child.LocalPosition().y + own.YMax();
    return {x - parent.x, parent.YMax() - yMax, own.width, own.height};
}

void ExpectPlaces(const std::vector<RectTransform*>& children, const std::vector<Place>& expected,
                  const std::string& label) {
    // Guards the indexing of expected below. A failed ASSERT leaves only this function; the
    // calling test goes on.
    ASSERT_EQ(children.size(), expected.size()) << label;
    for (size_t i = 0; i < children.size(); ++i) {
        Place seen = PlaceOf(*children[i]);
        const Place& want = expected[i];
        EXPECT_NEAR(seen.left, want.left, 1e-3f) << label << ", child " << i << " left";
        EXPECT_NEAR(seen.top, want.top, 1e-3f) << label << ", child " << i << " top";
        EXPECT_NEAR(seen.width, want.width, 1e-3f) << label << ", child " << i << " width";
        EXPECT_NEAR(seen.height, want.height, 1e-3f) << label << ", child " << i << " height";
    }
}

class Layouts : public tessel_test::EngineTest {
  protected:
    Layouts() {
        engine::Screen::SetResolution(400, 300);
        m_canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    }

    // A rectangle of `size` below `parent` (the canvas by default), centred, pivot in the middle.
    static RectTransform* Ui(const std::string& name, engine::Transform& parent, Vector2 size) {
        GameObject* object = GameObject::Create(name, parent);
        auto* rect = object->AddComponent<RectTransform>();
        rect->SetSizeDelta(size);
        return rect;
    }
    RectTransform* Ui(const std::string& name, Vector2 size) {
        return Ui(name, m_canvas->GetTransform(), size);
    }
    // A size of -1 asks for nothing along that axis, and this is the default for the flexible
    // size. In the fitter test further down, a child with a minimum of -1 shrinks to 0.
    static LayoutOverrides* Wants(RectTransform& rect, Vector2 min, Vector2 preferred,
                                  Vector2 flexible = {-1, -1}) {
        auto* overrides = rect.GetGameObject().AddComponent<LayoutOverrides>();
        overrides->SetMinSize(kH, min.x);
        overrides->SetMinSize(kV, min.y);
        overrides->SetPreferredSize(kH, preferred.x);
        overrides->SetPreferredSize(kV, preferred.y);
        overrides->SetFlexibleSize(kH, flexible.x);
        overrides->SetFlexibleSize(kV, flexible.y);
        return overrides;
    }

    engine::Canvas* m_canvas = nullptr;
};

// The controls flags let the row set its children's sizes; the expands flags share spare room
// among them. With expansion alone, children keep their own sizes and only their slots grow. In
// the table, the five flags follow the alignment in the order declared here.
struct LineCase {
    std::string label;
    Vector2 groupSize;
    ContentAlignment alignment = ContentAlignment::TopLeft;
    bool controlsWidth = false, controlsHeight = false;
    bool expandsWidth = false, expandsHeight = false;
    bool reverse = false;
    std::vector<Place> expected;
};

// Three children with their own sizes 40x20, 60x30, 50x10; minimum, preferred and flexible sizes
// (20, 50 | 30, 70 flexible width 1 | 10, 30) wide and (5, 20 | 5, 40 | 5, 30) high. Spacing 10,
// padding left 5, right 5, top 4, bottom 6.
TEST_F(Layouts, RowPlacesChildrenBySpacingPaddingAlignmentAndItsFlags) {
    // Controlled, the preferred widths 50 + 70 + 30 leave 120 of the 270 beside the gaps: the
    // flexible child takes it all and becomes 190, or with expansion each gets 40. In a group 100
    // wide only 70 remain, 10 above the summed minimum of 60 and 80 short of the preferred 150, so
    // each child gains 10 / 90 of its own range: a is 20 + 30 / 9. Expanding without control, 120
    // / 3 widens each slot by 40 and centring puts a child 20 into it.
    const std::vector<LineCase> cases = {
        {"own sizes, top left",
         {300, 100},
         ContentAlignment::TopLeft,
         false,
         false,
         false,
         false,
         false,
         {{5, 4, 40, 20}, {55, 4, 60, 30}, {125, 4, 50, 10}}},
        {"own sizes, centred: the line and each child",
         {300, 100},
         ContentAlignment::Center,
         false,
         false,
         false,
         false,
         false,
         {{65, 39, 40, 20}, {115, 34, 60, 30}, {185, 44, 50, 10}}},
        {"own sizes, bottom right",
         {300, 100},
         ContentAlignment::BottomRight,
         false,
         false,
         false,
         false,
         false,
         {{125, 74, 40, 20}, {175, 64, 60, 30}, {245, 84, 50, 10}}},
        {"reversed",
         {300, 100},
         ContentAlignment::TopLeft,
         false,
         false,
         false,
         false,
         true,
         {{135, 4, 40, 20}, {65, 4, 60, 30}, {5, 4, 50, 10}}},
        {"controlled: preferred sizes, the flexible child takes what is left",
         {300, 100},
         ContentAlignment::TopLeft,
         true,
         true,
         false,
         false,
         false,
         {{5, 4, 50, 20}, {65, 4, 190, 40}, {265, 4, 30, 30}}},
        {"controlled and expanding: everyone shares the rest",
         {300, 100},
         ContentAlignment::TopLeft,
         true,
         true,
         true,
         true,
         false,
         {{5, 4, 90, 90}, {105, 4, 110, 90}, {225, 4, 70, 90}}},
        {"controlled in too little space: between minimum and preferred",
         {100, 100},
         ContentAlignment::TopLeft,
         true,
         false,
         false,
         false,
         false,
         {{5, 4, 20 + 30.0f / 9, 20},
          {5 + 20 + 30.0f / 9 + 10, 4, 30 + 40.0f / 9, 30},
          {5 + 20 + 30.0f / 9 + 10 + 30 + 40.0f / 9 + 10, 4, 10 + 20.0f / 9, 10}}},
        {"controlled in less than the minimum: minimum, overflowing",
         {50, 100},
         ContentAlignment::TopLeft,
         true,
         false,
         false,
         false,
         false,
         {{5, 4, 20, 20}, {35, 4, 30, 30}, {75, 4, 10, 10}}},
        {"not controlled but expanding: children sit in wider slots",
         {300, 100},
         ContentAlignment::Top,
         false,
         false,
         true,
         false,
         false,
         {{5 + 20, 4, 40, 20}, {95 + 20, 4, 60, 30}, {205 + 20, 4, 50, 10}}},
    };
    // A new group is built for each case, so no setting carries over from the case before.
    for (const LineCase& c : cases) {
        RectTransform* group = Ui("row", c.groupSize);
        auto* row = group->GetGameObject().AddComponent<RowLayout>();
        row->SetSpacing(10);
        row->SetPadding({5, 5, 4, 6});
        row->SetAlignment(c.alignment);
        row->SetControlsChildSize(kH, c.controlsWidth);
        row->SetControlsChildSize(kV, c.controlsHeight);
        row->SetExpandsChildren(kH, c.expandsWidth);
        row->SetExpandsChildren(kV, c.expandsHeight);
        row->SetReverseOrder(c.reverse);
        std::vector<RectTransform*> children{Ui("a", *group, {40, 20}), Ui("b", *group, {60, 30}),
                                             Ui("c", *group, {50, 10})};
        // Pivots must not move what the layout places.
        children[1]->SetPivot({0, 0});
        children[2]->SetPivot({1, 0.25f});
        Wants(*children[0], {20, 5}, {50, 20});
        Wants(*children[1], {30, 5}, {70, 40}, {1, -1});
        Wants(*children[2], {10, 5}, {30, 30});
        Step();
        ExpectPlaces(children, c.expected, c.label);
        for (RectTransform* child : children) {
            // The layout moves the anchors to the parent's top-left corner, whatever they were,
            // and places children from there.
            EXPECT_TRUE(child->AnchorMin().SameBits({0, 1}) && child->AnchorMax().SameBits({0, 1}))
                << c.label;
        }
        engine::Object::DestroyImmediate(&group->GetGameObject());
    }
}

// The width is controlled and expanded, so placed cells grow from 10 to the 90 inside the padding;
// the height is not controlled, so each keeps its own.
TEST_F(Layouts, ColumnStacksDownwardAndSkipsInactiveAndIgnoredChildren) {
    RectTransform* group = Ui("column", {100, 300});
    auto* column = group->GetGameObject().AddComponent<ColumnLayout>();
    column->SetSpacing(5);
    column->SetPadding({10, 0, 20, 0});
    column->SetControlsChildSize(kH, true);
    column->SetExpandsChildren(kH, true);
    column->SetAlignment(ContentAlignment::BottomLeft);
    std::vector<RectTransform*> children;
    for (float height : {30.0f, 40.0f, 50.0f, 60.0f}) {
        children.push_back(Ui("cell", *group, {10, height}));
    }
    // Inactive and ignored children take up neither room nor a gap, so the first and last cells
    // are separated by a single spacing of 5.
    children[1]->GetGameObject().SetActive(false);
    auto* ignored = children[2]->GetGameObject().AddComponent<LayoutOverrides>();
    ignored->SetIgnoredByLayout(true);
    children[2]->SetAnchoredPosition({7, 7});
    Step();
    // Inside: 90 wide, 280 high; the used 30 + 5 + 60 sit at the bottom.
    ExpectPlaces({children[0], children[3]}, {{10, 20 + 185, 90, 30}, {10, 20 + 220, 90, 60}},
                 "two placed");
    EXPECT_TRUE(children[2]->AnchoredPosition().SameBits({7, 7})) << "the ignored child stays";
    EXPECT_EQ(children[1]->SizeDelta().x, 10) << "the inactive child is not sized";

    // Showing a child and letting the ignored one in re-lays out in that same frame.
    children[1]->GetGameObject().SetActive(true);
    ignored->SetIgnoredByLayout(false);
    Step();
    // Now all four count: 30 + 40 + 50 + 60 and three gaps make 195, and 280 - 195 = 85 stays free
    // above them. Each next top adds the height before it plus 5, so the second cell starts 35
    // lower, at 120.
    ExpectPlaces(children,
                 {{10, 20 + 85, 90, 30},
                  {10, 20 + 120, 90, 40},
                  {10, 20 + 165, 90, 50},
                  {10, 20 + 220, 90, 60}},
                 "all four");
}

// A text is a layout source: a column that sizes its children gives each text the height of
// its wrapped lines, and follows a change of text in the same frame.
TEST_F(Layouts, TextsAskForTheHeightOfTheirWrappedLines) {
    RectTransform* group = Ui("column", {200, 300});
    auto* column = group->GetGameObject().AddComponent<ColumnLayout>();
    column->SetControlsChildSize(kH, true);
    column->SetControlsChildSize(kV, true);
    std::vector<engine::Text*> texts;
    for (const char* words : {"one line", "one line"}) {
        auto* text = Ui("text", *group, {10, 10})->GetGameObject().AddComponent<engine::Text>();
        text->SetFontSize(24);
        text->SetText(words);
        texts.push_back(text);
    }
    Step();
    // The line height is measured here, since it depends on the font; later expectations are
    // multiples of it.
    float line = texts[0]->GetRectTransform()->SizeDelta().y;
    EXPECT_GT(line, 24);
    EXPECT_NEAR(line, texts[0]->PreferredHeight(), 1e-3);
    EXPECT_EQ(texts[1]->GetRectTransform()->SizeDelta().y, line);

    // Words that wrap at the column's 200 units take three lines, and the next text moves down.
    texts[0]->SetText("several words that wrap over three lines of this narrow column");
    Step();
    float tall = texts[0]->GetRectTransform()->SizeDelta().y;
    EXPECT_GT(tall, 2.5f * line);
    // The position is that of the pivot in the middle of the text, with y upward from the column's
    // top, hence the minus sign: past the tall text, then half a line.
    EXPECT_NEAR(texts[1]->GetRectTransform()->AnchoredPosition().y, -(tall + line * 0.5f), 1e-3);
}

// The count matters under the fixed rules only: the first case gives 1 with Flexible and still
// gets four columns.
struct GridCase {
    std::string label;
    GridCountRule rule;
    int count;
    GridCorner corner;
    RectAxis fill;
    ContentAlignment alignment;
    std::vector<Vector2> leftTop;  // of the five children
};

// Five cells of 40x30, spacing 10 across and 5 down, padding left 2 and top 3, in 200x200.
TEST_F(Layouts, GridFillsCellsFromItsCornerAlongItsAxis) {
    // The corner decides where filling starts, the alignment where the whole block sits. Two
    // columns from the bottom right make three rows: the first cell is at (52, 73) and the fifth
    // alone in the top row. The centred block of three columns is 140 by 65, so it starts at 2 +
    // (198 - 140) / 2 = 31 and 3 + (197 - 65) / 2 = 69.
    const std::vector<GridCase> cases = {
        {"flexible: four columns fit",
         GridCountRule::Flexible,
         1,
         GridCorner::TopLeft,
         kH,
         ContentAlignment::TopLeft,
         {{2, 3}, {52, 3}, {102, 3}, {152, 3}, {2, 38}}},
        {"two columns from the bottom right",
         GridCountRule::FixedColumns,
         2,
         GridCorner::BottomRight,
         kH,
         ContentAlignment::TopLeft,
         {{52, 73}, {2, 73}, {52, 38}, {2, 38}, {52, 3}}},
        {"two rows, filled down",
         GridCountRule::FixedRows,
         2,
         GridCorner::TopLeft,
         kV,
         ContentAlignment::TopLeft,
         {{2, 3}, {2, 38}, {52, 3}, {52, 38}, {102, 3}}},
        {"three columns, centred block",
         GridCountRule::FixedColumns,
         3,
         GridCorner::TopLeft,
         kH,
         ContentAlignment::Center,
         {{31, 69}, {81, 69}, {131, 69}, {31, 104}, {81, 104}}},
        {"flexible filled down from the top right: one column",
         GridCountRule::Flexible,
         1,
         GridCorner::TopRight,
         kV,
         ContentAlignment::TopLeft,
         {{2, 3}, {2, 38}, {2, 73}, {2, 108}, {2, 143}}},
    };
    for (const GridCase& c : cases) {
        RectTransform* group = Ui("grid", {200, 200});
        auto* grid = group->GetGameObject().AddComponent<GridLayout>();
        grid->SetCellSize({40, 30});
        grid->SetSpacing({10, 5});
        grid->SetPadding({2, 0, 3, 0});
        grid->SetCountRule(c.rule);
        grid->SetFixedCount(c.count);
        grid->SetFirstCorner(c.corner);
        grid->SetFillAxis(c.fill);
        grid->SetAlignment(c.alignment);
        std::vector<RectTransform*> children;
        std::vector<Place> expected;
        for (Vector2 at : c.leftTop) {
            // The cells' own 7x9 plays no part: the grid gives them all its cell size.
            children.push_back(Ui("cell", *group, {7, 9}));
            expected.push_back({at.x, at.y, 40, 30});
        }
        Step();
        ExpectPlaces(children, expected, c.label);
        engine::Object::DestroyImmediate(&group->GetGameObject());
    }
}

TEST_F(Layouts, GridRefusesBadSettingsAndKeepsItsOwn) {
    auto* grid = Ui("grid", {100, 100})->GetGameObject().AddComponent<GridLayout>();
    // A value other than the later bad one is set first, so the check at the end shows that the
    // failed call left it alone. The cell size has not been set before and stays at its default.
    grid->SetFixedCount(3);
    EXPECT_THROW(grid->SetFixedCount(0), engine::ArgumentError);
    EXPECT_THROW(grid->SetCellSize({-1, 10}), engine::ArgumentError);
    EXPECT_THROW(grid->SetSpacing({std::nanf(""), 0}), engine::ArgumentError);
    EXPECT_EQ(grid->FixedCount(), 3);
    EXPECT_TRUE(grid->CellSize().SameBits({100, 100}));
}

// A fitted column of: a row of two images (sprites 30x20 and 50x10 pixels, one canvas unit each)
// and a child that wants 40 high. Column spacing 4 and padding 10, row spacing 6.
class NestedLayouts : public Layouts {
  protected:
    // Only builds the tree; a test has to Step before it reads a size. The fitter gives the
    // column's own rectangle the size the column prefers, so changes inside reach the outermost
    // size.
    NestedLayouts() {
        m_outer = Ui("column", {10, 10});
        m_outer->SetPivot({0, 1});
        m_column = m_outer->GetGameObject().AddComponent<ColumnLayout>();
        m_column->SetSpacing(4);
        m_column->SetPadding({10, 10, 10, 10});
        m_column->SetControlsChildSize(kH, true);
        m_column->SetControlsChildSize(kV, true);
        m_column->SetExpandsChildren(kH, true);
        m_fitter = m_outer->GetGameObject().AddComponent<SizeFitter>();
        m_fitter->SetFitAlong(kH, SizeFit::Preferred);
        m_fitter->SetFitAlong(kV, SizeFit::Preferred);

        // The starting sizes here and below differ from the expected ones, so a right result can
        // come only from the layout.
        m_inner = Ui("row", *m_outer, {1, 1});
        m_row = m_inner->GetGameObject().AddComponent<RowLayout>();
        m_row->SetSpacing(6);
        m_row->SetControlsChildSize(kH, true);
        m_row->SetControlsChildSize(kV, true);
        auto texture = std::make_shared<engine::Texture2D>("atlas", 128, 64);
        for (Vector2 size : {Vector2{30, 20}, Vector2{50, 10}}) {
            RectTransform* picture = Ui("picture", *m_inner, {1, 1});
            picture->GetGameObject().AddComponent<engine::Image>()->SetSprite(
                std::make_shared<engine::Sprite>("s", texture, engine::Rect{0, 0, size.x, size.y}));
            m_pictures.push_back(picture);
        }
        m_tall = Ui("tall", *m_outer, {5, 5});
        m_tallWants = Wants(*m_tall, {-1, -1}, {-1, 40});
    }

    RectTransform* m_outer = nullptr;
    ColumnLayout* m_column = nullptr;
    SizeFitter* m_fitter = nullptr;
    RectTransform* m_inner = nullptr;
    RowLayout* m_row = nullptr;
    std::vector<RectTransform*> m_pictures;
    RectTransform* m_tall = nullptr;
    LayoutOverrides* m_tallWants = nullptr;
};

// The row's preferred size must be known before the column can add up its own, and the column must
// be sized before the row is placed within it. Both happen in the one Step.
TEST_F(NestedLayouts, SizesRiseFromTheLeavesAndPlacesComeDownInOneFrame) {
    Step();
    // The row prefers 30 + 6 + 50 by 20; the column 10 + 86 + 10 by 10 + 20 + 4 + 40 + 10.
    EXPECT_NEAR(m_outer->Size().x, 106, 1e-4f);
    EXPECT_NEAR(m_outer->Size().y, 84, 1e-4f);
    // The tall child starts at 10 + 20 + 4 = 34. It asks for no width and gets 86 because the
    // column expands its children across. In the row, the second picture starts at 30 + 6 = 36 and
    // keeps its preferred height of 10.
    ExpectPlaces({m_inner, m_tall}, {{10, 10, 86, 20}, {10, 34, 86, 40}}, "column");
    ExpectPlaces(m_pictures, {{0, 0, 30, 20}, {36, 0, 50, 10}}, "row");
    // The meshes of that frame already have the final size.
    const auto& vertices =
        m_pictures[1]->GetGameObject().GetComponent<engine::Image>()->GetMesh().vertices;
    ASSERT_EQ(vertices.size(), 4u);
    // These two vertices are a full width apart, so the mesh was built after the picture had grown
    // from 1 to 50.
    EXPECT_NEAR(vertices[2].position.x - vertices[0].position.x, 50, 1e-4f);
}

TEST_F(NestedLayouts, AChangeDeepInsideReLaysOutInTheSameFrameAndNothingElseDoes) {
    Step();
    // Taken after the first layout, so later differences count only the runs caused by the changes
    // below.
    const auto columnRuns = m_column->LayoutRuns();
    const auto rowRuns = m_row->LayoutRuns();
    Step();
    Step();
    EXPECT_EQ(m_column->LayoutRuns(), columnRuns) << "an unchanged layout is not recomputed";
    EXPECT_EQ(m_row->LayoutRuns(), rowRuns);

    // The column does not control this child's height any more: the child's own size counts,
    // and resizing it moves nothing until the frame's rebuild, which settles it.
    m_column->SetControlsChildSize(kV, false);
    m_tall->SetSizeDelta({5, 70});
    Step();
    // The changed flag and the new size fall into one frame and cost one run, not two.
    EXPECT_EQ(m_column->LayoutRuns(), columnRuns + 1);
    EXPECT_NEAR(m_outer->Size().y, 10 + 20 + 4 + 70 + 10, 1e-4f) << "the row keeps its 20";

    m_column->SetControlsChildSize(kV, true);
    m_tall->SetSizeDelta({5, 90});
    Step();
    // The size set by hand is overwritten, since the column again gives the child the 40 it asks
    // for.
    EXPECT_NEAR(m_tall->Size().y, 40, 1e-4f) << "a controlled child is sized back";
    EXPECT_NEAR(m_outer->Size().y, 84, 1e-4f);

    // A new picture in the row widens the row and the column; destroying it narrows them again.
    RectTransform* added = Ui("added", *m_inner, {1, 1});
    Wants(*added, {-1, -1}, {14, 8});
    Step();
    EXPECT_NEAR(m_outer->Size().x, 106 + 6 + 14, 1e-4f);
    engine::Object::DestroyImmediate(&added->GetGameObject());
    Step();
    EXPECT_NEAR(m_outer->Size().x, 106, 1e-4f);

    // A source's new answer: the tall child wants less.
    m_tallWants->SetPreferredSize(kV, 12);
    Step();
    // Going from 40 to 12 takes 28 off the column, down to 56; the child's top stays at 34 because
    // only what is above it decides that.
    EXPECT_NEAR(m_outer->Size().y, 84 - 28, 1e-4f);
    ExpectPlaces({m_tall}, {{10, 34, 86, 12}}, "shorter");
}

// A fitter and a parent layout may both want to set the same axis. While the column controls the
// height, the fitter's minimum has no effect; once it lets go, the child fits to 0 and the column
// shrinks to 44.
TEST_F(NestedLayouts, AFitterLeavesToTheParentLayoutTheAxesItControls) {
    auto* fitted = m_tall->GetGameObject().AddComponent<SizeFitter>();
    fitted->SetFitAlong(kV, SizeFit::Min);
    Step();
    EXPECT_NEAR(m_tall->Size().y, 40, 1e-4f) << "the column sets the height";
    m_column->SetControlsChildSize(kV, false);
    Step();
    EXPECT_NEAR(m_tall->Size().y, 0, 1e-4f) << "its minimum height, now that it is its own";
    EXPECT_NEAR(m_outer->Size().y, 10 + 20 + 4 + 0 + 10, 1e-4f);
}

TEST_F(Layouts, TemplatesCarryLayoutSettingsAndRefuseBadOnes) {
    constexpr const char* kTemplate = R"({"root": {"name": "List", "components": [
        {"type": "RectTransform", "settings": {"sizeDelta": [200, 100]}},
        {"type": "ColumnLayout", "settings": {"padding": [1, 2, 3, 4], "alignment": "bottom",
            "spacing": 7, "controlsChildWidth": true, "controlsChildHeight": true,
            "expandsChildHeight": true,
            "reverseOrder": true}},
        {"type": "SizeFitter", "settings": {"verticalFit": "preferred"}}],
      "children": [
        {"name": "Cell", "components": [{"type": "RectTransform"},
            {"type": "LayoutOverrides", "settings": {"minSize": [-1, 20], "preferredSize": [-1, 25],
                "ignoredByLayout": false}},
            {"type": "GridLayout", "settings": {"cellSize": [20, 10], "spacing": [1, 2],
                "firstCorner": "bottomLeft", "fillAxis": "vertical", "countRule": "fixedRows",
                "fixedCount": 3}}]}]}})";
    GameObject* list = engine::Instantiate(*engine::ObjectTemplate::FromJson("list", kTemplate));
    ASSERT_NE(list, nullptr);
    list->GetTransform().SetParent(&m_canvas->GetTransform(), false);
    auto* column = list->GetComponent<ColumnLayout>();
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->Padding() == (LayoutPadding{1, 2, 3, 4}));
    EXPECT_EQ(column->Alignment(), ContentAlignment::Bottom);
    EXPECT_EQ(column->Spacing(), 7);
    EXPECT_TRUE(column->ControlsChildSize(kH) && column->ControlsChildSize(kV));
    EXPECT_TRUE(column->ExpandsChildren(kV) && column->ReverseOrder());
    auto* grid = list->GetTransform().GetChild(0)->GetGameObject().GetComponent<GridLayout>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->FirstCorner(), GridCorner::BottomLeft);
    EXPECT_EQ(grid->CountRule(), GridCountRule::FixedRows);
    EXPECT_EQ(grid->FixedCount(), 3);
    // The fitter acts on the height alone: padding 3 above and 4 below plus the cell's preferred
    // 25 make 32.
    Step();
    // The grid's own answer (three rows: 34 high) loses to the overrides' 20 and 25 above it.
    EXPECT_NEAR(static_cast<RectTransform&>(list->GetTransform()).Size().y, 3 + 4 + 25, 1e-4f);

    // Copies a live object rather than a template; its layout settings come along.
    GameObject* copy = engine::Instantiate(*list);
    auto* copied = copy->GetComponent<ColumnLayout>();
    EXPECT_TRUE(copied->Padding() == column->Padding() && copied->Spacing() == 7);
    EXPECT_EQ(copy->GetComponent<SizeFitter>()->FitAlong(kV), SizeFit::Preferred);

    // A count of zero, a negative size, two unknown names and a pair with one number. The
    // documents are well-formed JSON, so loading them succeeds, and the error comes when an object
    // is made from them.
    for (const char* bad : {R"({"type": "GridLayout", "settings": {"fixedCount": 0}})",
                            R"({"type": "GridLayout", "settings": {"cellSize": [-5, 1]}})",
                            R"({"type": "RowLayout", "settings": {"alignment": "middle"}})",
                            R"({"type": "SizeFitter", "settings": {"horizontalFit": "largest"}})",
                            R"({"type": "LayoutOverrides", "settings": {"minSize": [1]}})"}) {
        std::string document = std::string(R"({"root": {"name": "x", "components": [)") +
                               R"({"type": "RectTransform"}, )" + bad + "]}}";
        auto layout = engine::ObjectTemplate::FromJson("bad", document);
        EXPECT_THROW(engine::Instantiate(*layout), engine::FormatError) << bad;
    }
}

// A list of two panels, each a grid of coloured squares, drawn: the first panel with three
// columns of red, green, blue; the second with two columns of yellow, magenta, cyan, white.
TEST_F(Layouts, APictureOfGridsInAListOfPanels) {
    engine::Screen::SetResolution(240, 200);
    RectTransform* list = Ui("list", {0, 0});
    // Anchors and pivot in the lower-left corner keep that corner at (20, 20) while the fitter
    // resizes the list, so it grows up and to the right.
    list->SetAnchors({0, 0}, {0, 0});
    list->SetPivot({0, 0});
    list->SetAnchoredPosition({20, 20});
    auto* column = list->GetGameObject().AddComponent<ColumnLayout>();
    column->SetSpacing(10);
    column->SetPadding({5, 5, 5, 5});
    // Width is controlled but not expanded here, so the second panel stays 76 wide beside the
    // first one's 110 and leaves a strip of the list visible on its right.
    column->SetControlsChildSize(kH, true);
    column->SetControlsChildSize(kV, true);
    auto* fitter = list->GetGameObject().AddComponent<SizeFitter>();
    fitter->SetFitAlong(kH, SizeFit::Preferred);
    fitter->SetFitAlong(kV, SizeFit::Preferred);
    list->GetGameObject().AddComponent<engine::Image>()->SetColor({0.2f, 0.2f, 0.2f, 1});

    const std::vector<std::vector<engine::Color>> panels = {
        {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {{1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}};
    for (size_t p = 0; p < panels.size(); ++p) {
        RectTransform* panel = Ui("panel", *list, {1, 1});
        panel->GetGameObject().AddComponent<engine::Image>()->SetColor({0.5f, 0.5f, 0.5f, 1});
        auto* grid = panel->GetGameObject().AddComponent<GridLayout>();
        grid->SetCellSize({30, 30});
        grid->SetSpacing({4, 4});
        grid->SetPadding({6, 6, 6, 6});
        grid->SetCountRule(GridCountRule::FixedColumns);
        grid->SetFixedCount(p == 0 ? 3 : 2);
        for (const engine::Color& colour : panels[p]) {
            Ui("square", *panel, {3, 3})
                ->GetGameObject()
                .AddComponent<engine::Image>()
                ->SetColor(colour);
        }
    }
    Step();
    // Panel 1: 6 + 3 x 30 + 2 x 4 + 6 = 110 by 42; panel 2: 76 by 76. The list: 120 by 138, its
    // lower-left corner at (20, 20): panel 2 spans y 25..101, panel 1 y 111..153 (from below).
    EXPECT_NEAR(list->Size().x, 120, 1e-4f);
    EXPECT_NEAR(list->Size().y, 138, 1e-4f);
    using engine::Color32;
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    const Color32 yellow{255, 255, 0, 255}, magenta{255, 0, 255, 255}, cyan{0, 255, 255, 255};
    // The 0.5 of the panels becomes 127.5 out of 255 and is rounded up to 128; the list's 0.2
    // becomes 51.
    const Color32 white{255, 255, 255, 255}, grey{128, 128, 128, 255}, dark{51, 51, 51, 255};
    // Squares are sampled at their centres, 15 in from the edges: 31 + 15 = 46 and 117 + 15 = 132.
    // The grey points lie in the panels' padding. Of the dark ones, (120, 46) is right of the
    // second panel, which ends at 101, and (22, 106) is in the list's left padding, level with the
    // gap between the panels. The black ones are outside the list, which ends at x 140.
    const Color32 black{0, 0, 0, 255};
    // Panel 1 cells at x 31.., 65.., 99..; y 117..147. Panel 2 (x 25..101) cells at x 31..,
    // 65..; rows y 65..95 and 31..61.
    ui_test::ExpectPicture(engine::CanvasDrawing::Current().FrameBuffer(), m_data.Path(),
                           "grids in a list",
                           {{46, 132, red},
                            {80, 132, green},
                            {114, 132, blue},
                            {46, 80, yellow},
                            {80, 80, magenta},
                            {46, 46, cyan},
                            {80, 46, white},
                            {27, 132, grey},
                            {98, 46, grey},
                            {120, 46, dark},
                            {22, 106, dark},
                            {150, 132, black},
                            {10, 10, black}});
}

}  // namespace
