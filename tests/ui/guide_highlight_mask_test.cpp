/*
 * Tests a mask with a rectangular hole, from the vertices it builds to the pixels it draws and the
 * points it lets through. center and size place the hole in the mesh; once an arrow is set, each
 * frame takes them from the arrow's rectangle and calls the move function. Hit testing passes
 * points over the arrow and blocks the rest. Tests of the mesh alone write the fields and rebuild
 * at once, while those of following and drawing run whole frames with Step.
 */
#include "ui/guide_highlight_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/render/mesh.h"
#include "engine/ui/image.h"
#include "tests/ui/guidance_fixture.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::Mesh;
using engine::RectTransform;
using engine::Vector2;
using Tessel::GuideHighlightMask;

// The area the triangles cover (they never overlap in these meshes).
float CoveredArea(const Mesh& mesh) {
    float area = 0;
    // Adding 2 to i keeps an empty index list out of the loop; size() - 2 would wrap round, being
    // unsigned.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        engine::Vector3 a = mesh.vertices[mesh.indices[i]].position;
        engine::Vector3 b = mesh.vertices[mesh.indices[i + 1]].position;
        engine::Vector3 c = mesh.vertices[mesh.indices[i + 2]].position;
        // Half the cross product of two edges is the triangle's area, and fabs makes its winding
        // irrelevant. Legs of 60 and 40 give 1200.
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

class HighlightMask : public tessel_test::GuidanceTest {
  protected:
    // A mask over the canvas, last drawn, and an arrow 80 x 60 at (100, 50) from the canvas's
    // centre: on screen x 260..340, y 220..280.
    HighlightMask()
        : m_arrow(MakeRect(*m_canvasRect, "Arrow", {100, 50}, {80, 60})),
          m_mask(*MakeCover(*m_canvasRect, "Mask")
                      .GetGameObject()
                      .AddComponent<GuideHighlightMask>()) {}

    const Mesh& Rebuilt() {
        m_mask.Rebuild();
        return m_mask.GetMesh();
    }

    // Members are initialised in the order they are declared, so the arrow is created before the
    // mask. Swapping the two would put the arrow last among the canvas's children.
    RectTransform& m_arrow;
    GuideHighlightMask& m_mask;
};

TEST_F(HighlightMask, StartsWithAHundredSquareHoleAtTheCentreAndNoArrow) {
    EXPECT_EQ(m_mask.center, Vector2(0, 0));
    EXPECT_EQ(m_mask.size, Vector2(100, 100));
    EXPECT_EQ(m_mask.arrow.Get(), nullptr);
}

TEST_F(HighlightMask, MeshIsFourBandsAroundTheHoleInOrder) {
    m_mask.SetColor({1, 0, 0, 0.5f});
    // The hole reaches half of size to each side of center: 10 - 30 = -20 to 10 + 30 = 40 across.
    // The left and right bands run the full height, while top and bottom are only as wide as the
    // hole, so no two overlap.
    m_mask.center = {10, 20};
    m_mask.size = {60, 40};
    const Mesh& mesh = Rebuilt();
    // Outer -200..200 both ways; hole x -20..40, y 0..40.
    const std::vector<Vector2> expected{
        {-20, 40},    {-20, 200},  {40, 200},  {40, 40},     // top
        {-200, -200}, {-200, 200}, {-20, 200}, {-20, -200},  // left
        {40, -200},   {40, 200},   {200, 200}, {200, -200},  // right
        {-20, -200},  {-20, 0},    {40, 0},    {40, -200},   // bottom
    };
    ASSERT_EQ(mesh.vertices.size(), 16u);
    for (size_t i = 0; i < expected.size(); ++i) {
        const engine::MeshVertex& v = mesh.vertices[i];
        EXPECT_TRUE(v.position.SameBits(expected[i].ToVector3())) << "vertex " << i;
        // Half alpha is 127.5 of 255 and rounds up to 128.
        EXPECT_EQ(v.color, (Color32{255, 0, 0, 128})) << "vertex " << i;
        EXPECT_TRUE(v.uv0.SameBits({0, 0})) << "vertex " << i;
    }
    std::vector<std::uint32_t> indices;
    for (std::uint32_t q = 0; q < 4; ++q) {
        // Each band owns four vertices and two triangles that share a diagonal; band 1 gives 4, 5,
        // 6 and 6, 7, 4.
        indices.insert(indices.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 2, 4 * q + 3, 4 * q});
    }
    EXPECT_EQ(mesh.indices, indices);
    EXPECT_FLOAT_EQ(CoveredArea(mesh), 400 * 400 - 60 * 40);
}

TEST_F(HighlightMask, HoleIsNeitherClampedNorAreaWhenItHasNoSize) {
    struct Case {
        const char* name;
        Vector2 pivot, rectSize, center, size;
        float left, right, bottom, top;  // of the hole: vertices 0 (l, t) and 14 (r, b)
        float area;
    };
    const Case cases[] = {
        {"zero size: the bands meet at the centre",
         {0.5f, 0.5f},
         {400, 400},
         {10, 20},
         {0, 0},
         10,
         10,
         20,
         20,
         400 * 400},
        // Lower-left pivot: the rectangle is 0..300 x 0..100, the hole runs out past its corner.
        {"past the edge", {0, 0}, {300, 100}, {290, 90}, {40, 40}, 270, 310, 70, 110, 0},
    };
    for (const Case& c : cases) {
        auto& rect = static_cast<RectTransform&>(m_mask.GetTransform());
        // The fixture stretches the mask, and then the size delta is added to the parent's size.
        // With both anchors at the centre it is the size itself, so 400 means 400 and not 800.
        rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rect.SetPivot(c.pivot);
        rect.SetSizeDelta(c.rectSize);
        m_mask.center = c.center;
        m_mask.size = c.size;
        // center and size are assigned as plain fields, so the change is announced by hand before
        // the rebuild.
        m_mask.MarkVerticesDirty();
        const Mesh& mesh = Rebuilt();
        ASSERT_EQ(mesh.vertices.size(), 16u) << c.name;
        EXPECT_TRUE(mesh.vertices[0].position.SameBits({c.left, c.top, 0})) << c.name;
        EXPECT_TRUE(mesh.vertices[14].position.SameBits({c.right, c.bottom, 0})) << c.name;
        // Outer corners of the left and right bands.
        EXPECT_TRUE(mesh.vertices[4].position.SameBits(
            {-c.pivot.x * c.rectSize.x, -c.pivot.y * c.rectSize.y, 0}))
            << c.name;
        // The pivot is the mesh's origin: a central one puts this corner at (200, 200), a
        // lower-left one at (300, 100).
        EXPECT_TRUE(mesh.vertices[10].position.SameBits(
            {(1 - c.pivot.x) * c.rectSize.x, (1 - c.pivot.y) * c.rectSize.y, 0}))
            << c.name;
        // Area 0 marks the case where it is not compared. There the right band would run from 310
        // back to 300 and the top one from 110 back to 100, and unsigned triangle areas no longer
        // add up to the area covered.
        if (c.area > 0) {
            EXPECT_FLOAT_EQ(CoveredArea(mesh), c.area) << c.name;
        }
    }
}

TEST_F(HighlightMask, FollowsItsArrowAndReportsEveryFrame) {
    m_mask.MoveCallFunc(Counter());
    m_mask.SetArrow(&m_arrow.GetGameObject());
    ASSERT_EQ(m_mask.arrow.Get(), &m_arrow);
    Step();
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(m_mask.center, Vector2(100, 50));
    EXPECT_EQ(m_mask.size, Vector2(80, 60));
    const Mesh& mesh = m_mask.GetMesh();
    ASSERT_EQ(mesh.vertices.size(), 16u);
    EXPECT_TRUE(mesh.vertices[0].position.SameBits({60, 80, 0}));  // (l, t) of the hole

    // An arrow anchored at the canvas's centre matches `center`: nothing to rebuild.
    const auto rebuilds = m_mask.MeshRebuildCount();
    Step();
    Step();
    EXPECT_EQ(Calls(), 3);
    EXPECT_EQ(m_mask.MeshRebuildCount(), rebuilds);

    // A resize is followed.
    m_arrow.SetSizeDelta({20, 10});
    Step();
    EXPECT_EQ(m_mask.size, Vector2(20, 10));
    EXPECT_EQ(m_mask.MeshRebuildCount(), rebuilds + 1);

    // Below an offset panel the anchored position is not canvas space: the hole is placed right,
    // but the two never match again, so the mesh is rebuilt every frame.
    RectTransform& panel = MakeRect(*m_canvasRect, "Panel", {-50, 0}, {100, 100});
    m_arrow.SetParent(&panel, false);
    m_arrow.SetAnchoredPosition({120, 50});
    Step();
    // The panel's offset of -50 plus the arrow's 120 gives 70 in canvas space.
    EXPECT_EQ(m_mask.center, Vector2(70, 50));
    const auto moved = m_mask.MeshRebuildCount();
    Step();
    Step();
    EXPECT_EQ(m_mask.MeshRebuildCount(), moved + 2);
    // One call for each Step so far, whether or not the frame rebuilt the mesh: 1 + 2 + 1 + 1 + 2.
    EXPECT_EQ(Calls(), 7);
}

TEST_F(HighlightMask, WithoutACanvasTheCentreStaysButTheSizeFollows) {
    GameObject* loose = GameObject::Create("Loose");
    loose->AddComponent<RectTransform>()->SetSizeDelta({50, 50});
    auto* mask = loose->AddComponent<GuideHighlightMask>();
    mask->center = {7, 8};
    mask->SetArrow(&m_arrow.GetGameObject());
    // The object has no canvas above it to give the centre a space to be measured in, while the
    // size comes from the arrow's rectangle alone.
    mask->DoUpdate();
    EXPECT_EQ(mask->center, Vector2(7, 8));
    EXPECT_EQ(mask->size, Vector2(80, 60));
}

TEST_F(HighlightMask, SetArrowKeepsTheOldOneForNoObjectAndDropsItForAPlainTransform) {
    m_mask.SetArrow(&m_arrow.GetGameObject());
    m_mask.SetArrow(nullptr);
    EXPECT_EQ(m_mask.arrow.Get(), &m_arrow);
    m_mask.SetArrow(GameObject::Create("Plain"));
    EXPECT_EQ(m_mask.arrow.Get(), nullptr);
}

TEST_F(HighlightMask, PointsOverTheArrowPassThroughAndCallTheScript) {
    struct Case {
        Vector2 point;
        bool blocked;
    };
    const Case cases[] = {
        {{300, 250}, false},       {{260, 220}, false},  // inside, lower-left edge included
        {{339.5f, 279.5f}, false}, {{340, 250}, true},   // the right edge is outside
        {{300, 280}, true},        {{100, 100}, true},
    };
    // No arrow: nothing to let through, and nothing is reported.
    m_mask.RegisterCallFunc(Counter());
    for (const Case& c : cases) {
        EXPECT_TRUE(m_mask.IsRaycastLocationValid(c.point, nullptr));
    }
    EXPECT_EQ(Calls(), 0);

    // No Step follows, so points are let through without waiting for a frame.
    m_mask.SetArrow(&m_arrow.GetGameObject());
    int inside = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(m_mask.IsRaycastLocationValid(c.point, nullptr), c.blocked)
            << c.point.x << "," << c.point.y;
        // Only a point let through calls the script, so the count climbs to 3 over the first three
        // cases and stays there.
        inside += c.blocked ? 0 : 1;
        EXPECT_EQ(Calls(), inside) << c.point.x << "," << c.point.y;
    }

    // Without a callback the hole still lets points through.
    m_mask.RegisterCallFunc(lua::Function());
    EXPECT_FALSE(m_mask.IsRaycastLocationValid({300, 250}, nullptr));
    EXPECT_EQ(Calls(), inside);
}

TEST_F(HighlightMask, DrawnTheHoleShowsWhatLiesBeneath) {
    auto* back = MakeCover(*m_canvasRect, "Back").GetGameObject().AddComponent<engine::Image>();
    back->SetColor({0, 0, 1, 1});
    // Created after the mask, the blue image would be drawn over it; as the first child it lies
    // beneath.
    back->GetTransform().SetAsFirstSibling();
    m_mask.SetColor({1, 0, 0, 1});
    m_mask.SetArrow(&m_arrow.GetGameObject());
    // One frame both follows the arrow and draws. The hole then holds pixels 260 to 339 across and
    // 220 to 279 up, and the probes at its edges catch a shift of one pixel.
    Step();
    Keep(Frame(), "guide-highlight-mask");
    const Color32 blue{0, 0, 255, 255};
    const Color32 red{255, 0, 0, 255};
    ExpectProbes(Frame(), {{300, 250, blue, "hole centre"},
                           {260, 220, blue, "hole, lower-left pixel"},
                           {339, 279, blue, "hole, upper-right pixel"},
                           {259, 250, red, "left of the hole"},
                           {340, 250, red, "right of the hole"},
                           {300, 280, red, "above the hole"},
                           {300, 219, red, "below the hole"},
                           {0, 0, red, "corner"},
                           {399, 399, red, "corner"},
                           {200, 200, red, "canvas centre"}});
}

}  // namespace
