/*
 * Checks the mesh and the hit testing of a cover with a rectangular hole. SetTarget measures a
 * rectangle together with its children and stores the hole, a rebuild turns the hole into
 * vertices, and IsRaycastLocationValid answers from the same hole. The fixture supplies one target
 * and a mask that does not know it yet, so a test starts from the plain cover and must call
 * SetTarget before it expects a hole. Mesh positions are in the mask's space, raycast points on
 * the screen, 200 further along both axes.
 */
#include "ui/out_mask_test.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh.h"
#include "tests/ui/guidance_fixture.h"

namespace {

using engine::GameObject;
using engine::Mesh;
using engine::RectTransform;
using engine::Vector2;
using Tessel::OutMaskTest;

// A mask over the canvas (-200..200 both ways) and a target 200 x 100 at (-60, 80): in the
// mask's space x -160..40, y 30..130, on screen x 40..240, y 230..330.
class OutMask : public tessel_test::GuidanceTest {
  protected:
    OutMask()
        : m_target(MakeRect(*m_canvasRect, "Target", {-60, 80}, {200, 100})),
          m_mask(*MakeCover(*m_canvasRect, "Mask").GetGameObject().AddComponent<OutMaskTest>()) {
        m_mask.SetColor({0, 0, 0, 0.5f});
    }

    const Mesh& Rebuilt() {
        m_mask.Rebuild();
        return m_mask.GetMesh();
    }
    // The hole's upper-left and lower-right corners, vertices 4 and 6.
    void ExpectHole(const Mesh& mesh, Vector2 upperLeft, Vector2 lowerRight, const char* what) {
        // A failed ASSERT leaves only this helper, not the calling test; here it keeps the
        // indexing below from running past a four-vertex plain cover.
        ASSERT_EQ(mesh.vertices.size(), 8u) << what;
        EXPECT_TRUE(mesh.vertices[4].position.ApproximatelyEquals(upperLeft.ToVector3())) << what;
        EXPECT_TRUE(mesh.vertices[6].position.ApproximatelyEquals(lowerRight.ToVector3())) << what;
    }
    void ExpectPlainCover(const Mesh& mesh, const char* what) {
        ASSERT_EQ(mesh.vertices.size(), 4u) << what;
        // The plain quad starts at its lower-left corner, with vertex 2 opposite, whereas the mesh
        // with a hole starts at the upper left.
        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0})) << what;
        EXPECT_TRUE(mesh.vertices[0].position.SameBits({-200, -200, 0})) << what;
        EXPECT_TRUE(mesh.vertices[2].position.SameBits({200, 200, 0})) << what;
    }

    RectTransform& m_target;
    OutMaskTest& m_mask;
};

TEST_F(OutMask, WithoutATargetItIsAPlainCoverThatBlocksEverything) {
    ExpectPlainCover(Rebuilt(), "new");
    for (Vector2 point : {Vector2{140, 280}, Vector2{0, 0}, Vector2{399, 399}}) {
        EXPECT_TRUE(m_mask.IsRaycastLocationValid(point, nullptr));
    }
}

TEST_F(OutMask, ATargetCutsItsBoundsOutOfTheCover) {
    m_mask.SetTarget(&m_target);
    const Mesh& mesh = Rebuilt();
    const std::vector<Vector2> expected{{-200, 200}, {200, 200}, {200, -200}, {-200, -200},
                                        {-160, 130}, {40, 130},  {40, 30},    {-160, 30}};
    ASSERT_EQ(mesh.vertices.size(), 8u);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(mesh.vertices[i].position.ApproximatelyEquals(expected[i].ToVector3()))
            << "vertex " << i;
        EXPECT_EQ(mesh.vertices[i].color, (engine::Color32{0, 0, 0, 128})) << "vertex " << i;
    }
    // Two triangles fill the strip between an outer edge and the hole edge facing it: 4-0-1 and
    // 4-1-5 make the top. No triangle uses only vertices 4 to 7, which leaves the hole open.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{4, 0, 1, 4, 1, 5, 5, 1, 2, 5, 2, 6,
                                                        6, 2, 3, 6, 3, 7, 7, 3, 0, 7, 0, 4}));

    struct Case {
        Vector2 point;
        bool blocked;
    };
    // The hole includes its left and lower edges but not its right and upper ones: (40, 230) is
    // let through, while x = 240 or y = 330 is blocked.
    for (const Case& c : {Case{{140, 280}, false}, Case{{40, 230}, false}, Case{{240, 280}, true},
                          Case{{140, 330}, true}, Case{{10, 10}, true}}) {
        EXPECT_EQ(m_mask.IsRaycastLocationValid(c.point, nullptr), c.blocked)
            << c.point.x << "," << c.point.y;
    }
}

TEST_F(OutMask, TheHoleCoversTheTargetsChildrenToo) {
    // Centred at (50, 130) in the mask's space, so it spans x 40..60 and y 120..140 and moves the
    // hole's corner out to (60, 140).
    MakeRect(m_target, "Badge", {110, 50}, {20, 20});  // pokes out at the upper right
    m_mask.SetTarget(&m_target);
    ExpectHole(Rebuilt(), {-160, 140}, {60, 30}, "with a child");
}

TEST_F(OutMask, TheHoleIsTakenOncePerSetTarget) {
    m_mask.SetTarget(&m_target);
    Step();
    const auto rebuilds = m_mask.MeshRebuildCount();

    // Moving the target later, refreshing again, or stating the same hole changes nothing.
    m_target.SetAnchoredPosition({0, 0});
    m_mask._RefreshView();
    m_mask._SetTarget({-160, 30, 0}, {40, 130, 0});
    Step();
    EXPECT_EQ(m_mask.MeshRebuildCount(), rebuilds);
    // GetMesh is used here because Rebuilt would force a new mesh and hide whether the old one was
    // kept.
    ExpectHole(m_mask.GetMesh(), {-160, 130}, {40, 30}, "after moving");

    // Another SetTarget reads the target where it is now.
    m_mask.SetTarget(&m_target);
    Step();
    EXPECT_EQ(m_mask.MeshRebuildCount(), rebuilds + 1);
    ExpectHole(m_mask.GetMesh(), {-100, 50}, {100, -50}, "set again");

    // A hole given directly is drawn; no target goes back to the plain cover.
    m_mask._SetTarget({-10, -10, 0}, {10, 10, 0});
    ExpectHole(Rebuilt(), {-10, 10}, {10, -10}, "given");
    m_mask.SetTarget(nullptr);
    ExpectPlainCover(Rebuilt(), "no target");
    // The screen's middle lay inside the hole given directly, so blocking it shows that hole is
    // gone.
    EXPECT_TRUE(m_mask.IsRaycastLocationValid({200, 200}, nullptr));
}

TEST_F(OutMask, AMaskMadeWithoutARectangleCannotMeasureATarget) {
    GameObject* plain = GameObject::Create("Plain", *m_canvasRect);
    auto* mask = plain->AddComponent<OutMaskTest>();
    EXPECT_THROW(mask->SetTarget(&m_target), engine::MissingReferenceError);
    // No target needs no measuring.
    EXPECT_NO_THROW(mask->SetTarget(nullptr));
}

}  // namespace
