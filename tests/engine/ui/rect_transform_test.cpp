/*
 * Checks how a RectTransform turns anchors, pivot, size delta and anchored position into a
 * rectangle in its own space and into world corners. The tests build small parent and child trees
 * through MakeRect, change the layout through the setters, and read the results back through
 * ExpectRect and ExpectCorners. A parent's rectangle feeds its children's, so several tests change
 * an ancestor and look at what lies below it. Later tests cover reparenting, rotation and scale,
 * and the conversions between screen points, world points and local points.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::Rect;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

using RectTransforms = tessel_test::EngineTest;

// Returns the component itself, which by then is also the object's transform, so it can be passed
// straight on as the `parent` of the next call. Without a parent the object is created on its own
// and its anchors have no rectangle to refer to.
RectTransform* MakeRect(const std::string& name, engine::Transform* parent = nullptr) {
    GameObject* object = parent ? GameObject::Create(name, *parent) : GameObject::Create(name);
    return object->AddComponent<RectTransform>();
}

// The rectangle is in the transform's own space, measured from the pivot. EXPECT_FLOAT_EQ allows a
// few units in the last place, so expected values should be ones that floats can nearly hit.
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& label) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << label;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << label;
    EXPECT_FLOAT_EQ(actual.width, expected.width) << label;
    EXPECT_FLOAT_EQ(actual.height, expected.height) << label;
}

// Corners are compared by index, so the order matters: lower-left, upper-left, upper-right,
// lower-right. The tolerance is absolute because rotated corners can carry a small rounding error
// where the exact value is 0.
void ExpectCorners(const std::array<Vector3, 4>& actual, const std::array<Vector3, 4>& expected,
                   const std::string& label) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f) << label << " corner " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f) << label << " corner " << i;
        EXPECT_NEAR(actual[i].z, expected[i].z, 1e-3f) << label << " corner " << i;
    }
}

TEST_F(RectTransforms, ReplacesThePlainTransformWithItsDefaults) {
    GameObject* object = GameObject::Create("panel");
    // Set before the component is added, so that the later check shows the position surviving the
    // change of transform.
    object->GetTransform().SetLocalPosition({3, 4, 5});
    auto* rect = object->AddComponent<RectTransform>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(&object->GetTransform(), rect);
    EXPECT_TRUE(rect->LocalPosition().SameBits({3, 4, 5}));
    EXPECT_TRUE(rect->AnchorMin().SameBits({0.5f, 0.5f}));
    EXPECT_TRUE(rect->AnchorMax().SameBits({0.5f, 0.5f}));
    EXPECT_TRUE(rect->Pivot().SameBits({0.5f, 0.5f}));
    EXPECT_TRUE(rect->SizeDelta().SameBits({100, 100}));
    // Without a rectangle above it, the anchored position is the local position.
    EXPECT_TRUE(rect->AnchoredPosition().SameBits({3, 4}));
    // The corner is minus pivot times size: -0.5 x 100 = -50 on both axes.
    ExpectRect(rect->LocalRect(), {-50, -50, 100, 100}, "default");
}

// A child of a 400 x 300 parent (pivot at its lower-left corner, at the world origin).
TEST_F(RectTransforms, LocalRectangleAndWorldCornersUnderAnchorsPivotAndSize) {
    // With the pivot at (0, 0) the parent's rectangle is 0..400 x 0..300, so the children's world
    // corners read directly as distances from its lower-left corner.
    RectTransform* parent = MakeRect("parent");
    parent->SetPivot({0, 0});
    parent->SetSizeDelta({400, 300});
    parent->SetAnchoredPosition({0, 0});
    // `rect` is relative to the child's own pivot and `world` holds the corners in ExpectCorners
    // order.
    struct Case {
        const char* label;
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        Rect rect;
        std::array<Vector3, 4> world;
    };
    // Size is the anchor span plus the size delta, and the anchored position runs from the anchor
    // reference point to the pivot. For the bottom stretch the width is 400 - 100 = 300 and the
    // pivot lies at (200 + 0, 0 + 20), so x runs 50..350 and y 20..80. For the top-right case the
    // pivot lies at (400 - 5, 300 - 5) = (395, 295), and the 80 x 40 rectangle extends left and
    // down from it.
    const Case cases[] = {
        {"centred fixed size",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {100, 50},
         {0, 0},
         {-50, -25, 100, 50},
         {{{150, 125, 0}, {150, 175, 0}, {250, 175, 0}, {250, 125, 0}}}},
        {"full stretch",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {0, 0},
         {-200, -150, 400, 300},
         {{{0, 0, 0}, {0, 300, 0}, {400, 300, 0}, {400, 0, 0}}}},
        {"stretch with 10 inset",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {-20, -20},
         {0, 0},
         {-190, -140, 380, 280},
         {{{10, 10, 0}, {10, 290, 0}, {390, 290, 0}, {390, 10, 0}}}},
        {"top-right corner, pivot top-right",
         {1, 1},
         {1, 1},
         {1, 1},
         {80, 40},
         {-5, -5},
         {-80, -40, 80, 40},
         {{{315, 255, 0}, {315, 295, 0}, {395, 295, 0}, {395, 255, 0}}}},
        {"horizontal stretch along the bottom",
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {-100, 60},
         {0, 20},
         {-150, 0, 300, 60},
         {{{50, 20, 0}, {50, 80, 0}, {350, 80, 0}, {350, 20, 0}}}},
        {"left half, pivot lower-left",
         {0, 0},
         {0.5f, 1},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0, 200, 300},
         {{{0, 0, 0}, {0, 300, 0}, {200, 300, 0}, {200, 0, 0}}}},
    };
    // The children stay under the same parent from case to case, so the expected values also rely
    // on siblings not affecting one another.
    for (const Case& c : cases) {
        RectTransform* child = MakeRect(c.label, parent);
        child->SetAnchors(c.anchorMin, c.anchorMax);
        child->SetPivot(c.pivot);
        child->SetSizeDelta(c.sizeDelta);
        child->SetAnchoredPosition(c.anchoredPosition);
        ExpectRect(child->LocalRect(), c.rect, c.label);
        ExpectCorners(child->WorldCorners(), c.world, c.label);
        EXPECT_TRUE(child->AnchoredPosition() == c.anchoredPosition) << c.label;
    }
}

TEST_F(RectTransforms, OffsetsAreTheCornersRelativeToTheAnchors) {
    RectTransform* parent = MakeRect("parent");
    parent->SetSizeDelta({400, 300});
    RectTransform* child = MakeRect("child", parent);
    child->SetAnchors({0, 0}, {1, 1});
    child->SetPivot({0.25f, 0.75f});
    // The two offsets are set one after the other, so setting the second must leave the first
    // corner where it is. The size delta is their difference: (-30 - 10, -40 - 20) = (-40, -60).
    child->SetOffsetMin({10, 20});
    child->SetOffsetMax({-30, -40});
    EXPECT_TRUE(child->OffsetMin() == Vector2(10, 20));
    EXPECT_TRUE(child->OffsetMax() == Vector2(-30, -40));
    EXPECT_TRUE(child->SizeDelta() == Vector2(-40, -60));
    // The size is 400 - 40 by 300 - 60, or 360 x 240, and the pivot puts the corner at -0.25 x 360
    // = -90 and -0.75 x 240 = -180.
    ExpectRect(child->LocalRect(), {-90, -180, 360, 240}, "inset");
    // Parent spans -200..200 x -150..150: the child's corners sit 10/20 in from the lower-left
    // and 30/40 in from the upper-right.
    ExpectCorners(child->WorldCorners(),
                  {{{-190, -130, 0}, {-190, 110, 0}, {170, 110, 0}, {170, -130, 0}}}, "inset");
}

TEST_F(RectTransforms, ChildrenFollowTheirParentsResize) {
    RectTransform* root = MakeRect("root");
    root->SetPivot({0, 0});
    root->SetSizeDelta({400, 300});
    RectTransform* panel = MakeRect("panel", root);
    panel->SetAnchors({0, 0}, {1, 1});
    // The centred pivot splits the missing 40 units evenly, which leaves a margin of 20 on every
    // side.
    panel->SetSizeDelta({-40, -40});
    panel->SetAnchoredPosition({0, 0});
    RectTransform* badge = MakeRect("badge", panel);
    badge->SetAnchors({1, 1}, {1, 1});
    badge->SetPivot({1, 1});
    badge->SetSizeDelta({30, 30});
    badge->SetAnchoredPosition({-5, -5});
    RectTransform* centre = MakeRect("centre", panel);
    // The anchors are left at their default of (0.5, 0.5), so this one follows the middle of the
    // panel.
    centre->SetSizeDelta({10, 10});
    centre->SetAnchoredPosition({0, 0});

    struct Step {
        Vector2 rootSize;
        std::array<Vector3, 4> panel, badge, centre;
    };
    // At 1000 x 500 the panel spans 20..980 x 20..480, the badge's upper-right corner is 5 in from
    // that at (975, 475), and the centre piece lies 5 either side of (500, 250).
    const Step steps[] = {
        {{400, 300},
         {{{20, 20, 0}, {20, 280, 0}, {380, 280, 0}, {380, 20, 0}}},
         {{{345, 245, 0}, {345, 275, 0}, {375, 275, 0}, {375, 245, 0}}},
         {{{195, 145, 0}, {195, 155, 0}, {205, 155, 0}, {205, 145, 0}}}},
        {{1000, 500},
         {{{20, 20, 0}, {20, 480, 0}, {980, 480, 0}, {980, 20, 0}}},
         {{{945, 445, 0}, {945, 475, 0}, {975, 475, 0}, {975, 445, 0}}},
         {{{495, 245, 0}, {495, 255, 0}, {505, 255, 0}, {505, 245, 0}}}},
        {{100, 100},
         {{{20, 20, 0}, {20, 80, 0}, {80, 80, 0}, {80, 20, 0}}},
         {{{45, 45, 0}, {45, 75, 0}, {75, 75, 0}, {75, 45, 0}}},
         {{{45, 45, 0}, {45, 55, 0}, {55, 55, 0}, {55, 45, 0}}}},
    };
    for (const Step& step : steps) {
        std::string label = std::to_string(step.rootSize.x) + "x" + std::to_string(step.rootSize.y);
        // Nothing but the root is touched here, so the new size has to reach the badge and the
        // centre piece through the panel.
        root->SetSizeDelta(step.rootSize);
        ExpectCorners(panel->WorldCorners(), step.panel, "panel " + label);
        ExpectCorners(badge->WorldCorners(), step.badge, "badge " + label);
        ExpectCorners(centre->WorldCorners(), step.centre, "centre " + label);
        EXPECT_TRUE(badge->AnchoredPosition() == Vector2(-5, -5)) << label;
    }

    // Moving the parent's pivot moves its rectangle; the children stay anchored to it.
    root->SetSizeDelta({400, 300});
    // Taken from the grandchild, on which nothing is set afterwards: its revision must rise
    // because an ancestor changed. How far it rises is left open.
    std::uint64_t before = badge->Revision();
    root->SetPivot({0.5f, 0.5f});
    EXPECT_GT(badge->Revision(), before);
    // The root now spans -200..200 x -150..150 about the same position, and the panel keeps its
    // margin of 20 inside that.
    ExpectCorners(panel->WorldCorners(),
                  {{{-180, -130, 0}, {-180, 130, 0}, {180, 130, 0}, {180, -130, 0}}},
                  "after pivot");
}

TEST_F(RectTransforms, ReparentingKeepsTheWorldPlaceOrTheAnchoredLayout) {
    RectTransform* small = MakeRect("small");
    small->SetPivot({0, 0});
    small->SetSizeDelta({100, 100});
    RectTransform* large = MakeRect("large");
    large->SetPivot({0, 0});
    large->SetSizeDelta({300, 200});
    // Puts the new parent at 1000..1300 x 0..200, well away from the old one, so a child left
    // behind would show at once.
    large->SetLocalPosition({1000, 0, 0});

    RectTransform* fill = MakeRect("fill", small);
    fill->SetAnchors({0, 0}, {1, 1});
    fill->SetSizeDelta({0, 0});
    fill->SetAnchoredPosition({0, 0});
    RectTransform* dot = MakeRect("dot", fill);
    dot->SetAnchors({1, 1}, {1, 1});
    dot->SetSizeDelta({2, 2});
    dot->SetAnchoredPosition({-1, -1});

    // The anchored layout stays: the stretched child fills its new parent, and the grandchild
    // stays at its anchored place in the stretched child.
    fill->SetParent(large, false);
    ExpectCorners(fill->WorldCorners(),
                  {{{1000, 0, 0}, {1000, 200, 0}, {1300, 200, 0}, {1300, 0, 0}}}, "fill");
    // The dot's anchor is the corner (1300, 200). Its centre is 1 in from there, at (1299, 199),
    // and its size of 2 reaches 1 either way.
    ExpectCorners(dot->WorldCorners(),
                  {{{1298, 198, 0}, {1298, 200, 0}, {1300, 200, 0}, {1300, 198, 0}}}, "dot");

    // The world position stays; the anchored position is what it takes.
    RectTransform* marker = MakeRect("marker", small);
    marker->SetAnchoredPosition({10, 20});
    // In the small parent the anchor point is (50, 50), so the marker is at (60, 70) in the world.
    Vector3 world = marker->Position();
    marker->SetParent(large, true);
    EXPECT_TRUE(marker->Position() == world);
    // The large parent's anchor point is (1150, 100), which gives 60 - 1150 = -1090 and 70 - 100 =
    // -30.
    EXPECT_TRUE(marker->AnchoredPosition() == Vector2(-1090, -30));
}

TEST_F(RectTransforms, SizeWithCurrentAnchorsSetsTheSizeDeltaThatGivesIt) {
    RectTransform* parent = MakeRect("parent");
    parent->SetSizeDelta({400, 300});
    RectTransform* child = MakeRect("child", parent);
    child->SetAnchors({0.25f, 0}, {0.75f, 1});
    child->SetSizeWithCurrentAnchors(engine::RectAxis::Horizontal, 150);
    child->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, 100);
    // The anchors span 200 x 300 of the parent, so the deltas are 150 - 200 = -50 and 100 - 300 =
    // -200.
    EXPECT_TRUE(child->SizeDelta() == Vector2(-50, -200));
    EXPECT_TRUE(child->Size() == Vector2(150, 100));
}

TEST_F(RectTransforms, WorldCornersFollowRotationAndScale) {
    RectTransform* rect = MakeRect("rotated");
    rect->SetSizeDelta({200, 100});
    // Rotation and scale act about the pivot, so the lower-left corner stays at the local
    // position. The scaled size is 400 x 300, and the upper-left corner (0, 300) turns to (-300,
    // 0), which lands at (-290, 20).
    rect->SetPivot({0, 0});
    rect->SetLocalPosition({10, 20, 5});
    rect->SetLocalEulerAngles({0, 0, 90});
    rect->SetLocalScale({2, 3, 1});
    // x maps to +y and y to -x after the quarter turn; sizes are scaled first.
    ExpectCorners(rect->WorldCorners(),
                  {{{10, 20, 5}, {-290, 20, 5}, {-290, 420, 5}, {10, 420, 5}}}, "rotated");
}

TEST_F(RectTransforms, ScreenPointsOverTheScreenAndBoundsRelativeToARoot) {
    // Over the screen, world units are pixels.
    RectTransform* canvas = MakeRect("canvas");
    canvas->SetPivot({0, 0});
    canvas->SetSizeDelta({1080, 1920});
    RectTransform* button = MakeRect("button", canvas);
    button->SetSizeDelta({200, 100});
    button->SetAnchoredPosition({100, -300});
    RectTransform* icon = MakeRect("icon", button);
    icon->SetAnchors({1, 1}, {1, 1});
    icon->SetSizeDelta({40, 40});
    // Inactive on purpose, because the bounds checked below must still include it.
    icon->GetGameObject().SetActive(false);

    // `local` is measured from the button's pivot at (640, 660) and is expected for points outside
    // the button too: (100, 100) gives (-540, -560).
    struct Probe {
        Vector2 screen;
        bool inside;
        Vector2 local;
    };
    // The button spans 540..740 x 610..710 on screen; its lower and left edges are inside.
    for (const Probe& p : {Probe{{640, 660}, true, {0, 0}}, Probe{{540, 610}, true, {-100, -50}},
                           Probe{{740, 660}, false, {100, 0}}, Probe{{639, 709}, true, {-1, 49}},
                           Probe{{100, 100}, false, {-540, -560}}}) {
        std::string label = std::to_string(p.screen.x) + "," + std::to_string(p.screen.y);
        EXPECT_EQ(engine::RectContainsScreenPoint(*button, p.screen, nullptr), p.inside) << label;
        auto local = engine::ScreenToRectLocalPoint(*button, p.screen, nullptr);
        ASSERT_TRUE(local.has_value()) << label;
        EXPECT_TRUE(*local == p.local) << label << " -> " << local->x << "," << local->y;
    }
    Vector2 screen = engine::WorldToScreenPoint(nullptr, button->Position());
    EXPECT_TRUE(screen == Vector2(640, 660));

    // The button with its (inactive) icon, seen from the canvas: the icon pokes out 20 units
    // past the button's upper-right corner.
    engine::Bounds bounds = engine::RelativeRectBounds(*canvas, *button);
    // The icon is centred on the corner (740, 710) and reaches 20 further, to (760, 730). The
    // minimum remains the button's own lower-left corner.
    EXPECT_TRUE(bounds.Min() == Vector3(540, 610, 0));
    EXPECT_TRUE(bounds.Max() == Vector3(760, 730, 0));
    // A plain object has no rectangle to bound.
    GameObject* plain = GameObject::Create("plain", *canvas);
    engine::Bounds none = engine::RelativeRectBounds(*canvas, plain->GetTransform());
    EXPECT_TRUE(none.center == Vector3() && none.extents == Vector3());
}

TEST_F(RectTransforms, AScreenPointMissesARectangleSeenEdgeOn) {
    RectTransform* rect = MakeRect("edge-on");
    // The quarter turn about y lays the rectangle's plane along the viewing direction, so there is
    // no single point where the two meet. Unturned, (0, 0) would be the centre of the rectangle.
    rect->SetLocalEulerAngles({0, 90, 0});
    EXPECT_FALSE(engine::ScreenToRectLocalPoint(*rect, {0, 0}, nullptr).has_value());
    EXPECT_FALSE(engine::RectContainsScreenPoint(*rect, {0, 0}, nullptr));
}

}  // namespace
