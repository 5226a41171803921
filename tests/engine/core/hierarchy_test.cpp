/*
 * Checks how transforms, active states and scenes behave when objects are nested, moved, looked up
 * and unloaded. Most effects are immediate, so the tests read results right after a call and never
 * step a frame. World values are compared within a small tolerance, while parents, children and
 * lookups are compared by pointer. Where enabling matters, Recorder components write their hooks
 * into the fixture's journal, which has to stay alive until the engine has stopped.
 */
#include <gtest/gtest.h>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "tests/engine/core/recorder.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using tessel_test::Journal;
using tessel_test::Recorder;

// Recorders write into the journal until the engine stops, so it outlives the engine.
class Hierarchy : public tessel_test::EngineTest {
  protected:
    // Members are destroyed after this body but before the EngineTest destructor runs, so the
    // engine has to stop here, while the journal still exists.
    ~Hierarchy() override { StopEngine(); }
    Journal journal;
};

void ExpectNear(Vector3 actual, Vector3 expected) {
    // Rotations leave small rounding errors, so values are compared within 1e-4, and the message
    // prints both vectors.
    EXPECT_TRUE(actual.ApproximatelyEquals(expected, 1e-4f))
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs (" << expected.x << ", "
        << expected.y << ", " << expected.z << ")";
}

TEST_F(Hierarchy, WorldValuesComposeParentPositionRotationAndScale) {
    auto* parent = GameObject::Create("parent");
    parent->GetTransform().SetLocalPosition({10, 0, 0});
    parent->GetTransform().SetLocalEulerAngles({0, 0, 90});
    parent->GetTransform().SetLocalScale({2, 2, 2});
    auto* child = GameObject::Create("child", parent->GetTransform());
    child->GetTransform().SetLocalPosition({1, 0, 0});

    // Scaled by 2, turned a quarter about Z, moved by 10 along X.
    ExpectNear(child->GetTransform().Position(), {10, 2, 0});
    ExpectNear(child->GetTransform().LossyScale(), {2, 2, 2});
    EXPECT_TRUE(
        child->GetTransform().Rotation().ApproximatelyEquals(Quaternion::Euler({0, 0, 90})));
    // The point is the child's own world position, which is the origin in its local space.
    ExpectNear(child->GetTransform().InverseTransformPoint({10, 2, 0}), {0, 0, 0});

    // Undoes the parent's steps in reverse: minus (10, 0, 0) gives (0, 4, 0), turned back a
    // quarter gives (4, 0, 0), and halved gives (2, 0, 0).
    child->GetTransform().SetPosition({10, 4, 0});
    ExpectNear(child->GetTransform().LocalPosition(), {2, 0, 0});
}

TEST_F(Hierarchy, EulerAnglesRoundTrip) {
    // The rotations are compared, not the angles, because different angles can describe the same
    // rotation. At X = 90 the Y and Z turns share an axis, so the original angles cannot be
    // recovered uniquely.
    for (Vector3 angles :
         {Vector3{30, 45, 60}, Vector3{0, 270, 0}, Vector3{10, 0, 350}, Vector3{90, 20, 0}}) {
        Quaternion q = Quaternion::Euler(angles);
        EXPECT_TRUE(Quaternion::Euler(q.EulerAngles()).ApproximatelyEquals(q, 1e-4f))
            << angles.x << "," << angles.y << "," << angles.z;
    }
    ExpectNear(Quaternion::Euler({30, 45, 60}).EulerAngles(), {30, 45, 60});
}

TEST_F(Hierarchy, ReparentingKeepsWorldValuesOnlyWhenAsked) {
    auto* a = GameObject::Create("a");
    a->GetTransform().SetLocalPosition({5, 5, 0});
    a->GetTransform().SetLocalScale({2, 2, 2});
    auto* b = GameObject::Create("b");
    b->GetTransform().SetLocalPosition({1, 1, 0});

    // With true the local values are recomputed to hold the object in place: (1 - 5) / 2 = -2 on X
    // and Y, and a local scale that cancels the parent's 2.
    b->GetTransform().SetParent(&a->GetTransform(), true);
    ExpectNear(b->GetTransform().Position(), {1, 1, 0});
    ExpectNear(b->GetTransform().LocalPosition(), {-2, -2, 0});
    ExpectNear(b->GetTransform().LossyScale(), {1, 1, 1});

    // With false the local values stay as they are, so the object jumps to (-2, -2, 0) in the
    // world.
    b->GetTransform().SetParent(nullptr, false);
    ExpectNear(b->GetTransform().Position(), {-2, -2, 0});
    EXPECT_EQ(b->GetTransform().Parent(), nullptr);
    EXPECT_EQ(engine::Scenes::Active().RootCount(), 2u);
}

TEST_F(Hierarchy, ParentInsideOwnSubtreeIsRefused) {
    auto* a = GameObject::Create("a");
    auto* b = GameObject::Create("b", a->GetTransform());
    engine::LogCapture log;
    // Both calls would close a loop in the hierarchy: first through a child, then directly onto
    // itself. Each logs one error and leaves the parents unchanged.
    a->GetTransform().SetParent(&b->GetTransform());
    a->GetTransform().SetParent(&a->GetTransform());
    EXPECT_EQ(a->GetTransform().Parent(), nullptr);
    EXPECT_EQ(b->GetTransform().Parent(), &a->GetTransform());
    EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
}

TEST_F(Hierarchy, ChildLookupBySlashSeparatedPath) {
    auto* root = GameObject::Create("Canvas");
    auto* panel = GameObject::Create("Panel", root->GetTransform());
    auto* button = GameObject::Create("Button", panel->GetTransform());
    GameObject::Create("Label", button->GetTransform());
    // Makes everything below the panel inactive too, which separates the two kinds of lookup
    // tested here.
    panel->SetActive(false);

    Transform& canvas = root->GetTransform();
    // The path starts below the transform it is called on, so "Canvas" is not part of it.
    EXPECT_EQ(canvas.Find("Panel/Button"), &button->GetTransform());
    EXPECT_EQ(canvas.Find("Panel/Button/Label")->Name(), "Label");
    EXPECT_EQ(canvas.Find("Panel/Missing"), nullptr);
    EXPECT_EQ(canvas.Find("Button"), nullptr);  // only direct children at each step

    // GameObject::Find sees active objects only; Transform::Find sees all.
    EXPECT_EQ(GameObject::Find("Button"), nullptr);
    EXPECT_EQ(GameObject::Find("Canvas/Panel/Button"), nullptr);
    // The button's own active state was never touched, so activating the panel is enough to make
    // it findable again.
    panel->SetActive(true);
    EXPECT_EQ(GameObject::Find("Button"), button);
    EXPECT_EQ(GameObject::Find("Canvas/Panel/Button"), button);
    EXPECT_EQ(GameObject::Find("Panel/Button"), nullptr);  // a path starts at a root
}

TEST_F(Hierarchy, SiblingOrder) {
    auto* root = GameObject::Create("root");
    auto* a = GameObject::Create("a", root->GetTransform());
    auto* b = GameObject::Create("b", root->GetTransform());
    auto* c = GameObject::Create("c", root->GetTransform());
    // The order goes from a, b, c to c, a, b. The index 99 below is beyond the end and is clamped
    // to the last place, which gives c, b, a.
    c->GetTransform().SetAsFirstSibling();
    a->GetTransform().SetSiblingIndex(99);
    Transform& t = root->GetTransform();
    EXPECT_EQ(t.GetChild(0), &c->GetTransform());
    EXPECT_EQ(t.GetChild(1), &b->GetTransform());
    EXPECT_EQ(t.GetChild(2), &a->GetTransform());
    EXPECT_THROW(t.GetChild(3), engine::IndexOutOfRangeError);
    // Detached children are not destroyed but become scene roots: the three of them and root
    // itself make 4.
    t.DetachChildren();
    EXPECT_EQ(t.ChildCount(), 0);
    EXPECT_EQ(engine::Scenes::Active().RootCount(), 4u);
}

TEST_F(Hierarchy, ComponentLookupsWithAndWithoutInactiveObjects) {
    auto* root = GameObject::Create("root");
    auto* mid = GameObject::Create("mid", root->GetTransform());
    auto* leaf = GameObject::Create("leaf", mid->GetTransform());
    auto* onLeaf = leaf->AddComponent<Recorder>(journal, "leaf");
    auto* onRoot = root->AddComponent<Recorder>(journal, "root");
    // Leaf becomes inactive through its parent, although its own state is unchanged.
    mid->SetActive(false);

    // The search includes the starting object, so root's own component is found first.
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), onRoot);
    EXPECT_EQ(mid->GetComponentInChildren<Recorder>(), nullptr);
    // Passing true includes inactive objects, here mid and leaf.
    EXPECT_EQ(mid->GetComponentInChildren<Recorder>(true), onLeaf);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true).size(), 2u);
    EXPECT_EQ(leaf->GetComponentInParent<Recorder>(), onRoot);  // leaf and mid are inactive
    EXPECT_EQ(leaf->GetComponentInParent<Recorder>(true), onLeaf);
    EXPECT_EQ(leaf->GetComponentsInParent<Recorder>(true).size(), 2u);
    EXPECT_EQ(onLeaf->GetComponent<Transform>(), &leaf->GetTransform());
}

TEST_F(Hierarchy, ReparentingUnderAnInactiveParentDisables) {
    auto* inactive = GameObject::Create("inactive");
    inactive->SetActive(false);
    auto* object = GameObject::Create("object");
    object->AddComponent<Recorder>(journal, "r");
    // Drops what adding the component recorded, leaving only the effects of the two moves.
    journal.clear();
    // The object itself stays switched on; only the parent makes it inactive. The hooks run during
    // SetParent, and moving back to the root enables it again without a SetActive call.
    object->GetTransform().SetParent(&inactive->GetTransform());
    EXPECT_EQ(journal, (Journal{"r.OnDisable"}));
    object->GetTransform().SetParent(nullptr);
    EXPECT_EQ(journal, (Journal{"r.OnDisable", "r.OnEnable"}));
}

TEST_F(Hierarchy, ScenesOwnTheirObjects) {
    auto& first = engine::Scenes::Active();
    auto& second = engine::Scenes::Create("second");
    auto* kept = GameObject::Create("kept", second);
    auto* dropped = GameObject::Create("dropped", second);
    // Lets the test ask whether the object still exists; the raw pointer must not be used once the
    // scene is unloaded.
    engine::Ref<GameObject> droppedRef(dropped);
    // Moves the object into a scene of its own. This has to happen before the unload, which
    // destroys what is left in the second scene at once, without waiting for the end of a frame.
    engine::Scenes::DontDestroyOnLoad(*kept);
    EXPECT_EQ(kept->GetScene().Name(), "DontDestroyOnLoad");

    EXPECT_TRUE(engine::Scenes::Unload(second));
    EXPECT_FALSE(droppedRef);
    EXPECT_EQ(GameObject::Find("kept"), kept);
    EXPECT_EQ(&engine::Scenes::Active(), &first);
    engine::LogCapture log;
    EXPECT_FALSE(engine::Scenes::Unload(first));  // the last ordinary scene stays
}

}  // namespace
