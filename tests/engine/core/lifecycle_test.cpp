/*
 * Drives the engine frame by frame with Step and checks which hooks reach a behaviour, in what
 * order, and inside which call. Recorders append their hooks to the fixture's journal, and tests
 * clear it after their setup so that an expectation covers just the stretch in question. Creation,
 * enabling and immediate destruction call hooks on the spot, while Start, Update and deferred
 * destruction need a Step. The last test checks an empty Ref and needs no engine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "tests/engine/core/recorder.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::Object;
using engine::Ref;
using tessel_test::Journal;
using tessel_test::Recorder;
using ::testing::ElementsAre;

// Recorders write into the journal until the engine stops, so it outlives the engine.
class Lifecycle : public tessel_test::EngineTest {
  protected:
    // Members die before the base class destructor runs, so leaving the stop to the base would let
    // OnDisable and OnDestroy write into a dead vector. One test stops the engine itself, so
    // StopEngine has to bear a second call.
    ~Lifecycle() override { StopEngine(); }
    Journal journal;
};

TEST_F(Lifecycle, CreationHooksRunInsideAddComponentAndStartWaitsForTheFrame) {
    auto* object = GameObject::Create("a");
    object->AddComponent<Recorder>(journal, "r");
    EXPECT_THAT(journal, ElementsAre("r.Awake", "r.OnEnable"));
    journal.clear();
    Step();
    // Start comes after the fixed steps, so a new behaviour misses the first frame's FixedUpdate.
    EXPECT_THAT(journal, ElementsAre("r.Start", "r.Update", "r.LateUpdate"));
}

TEST_F(Lifecycle, InactiveObjectDefersAwakeUntilActivated) {
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", parent->GetTransform());
    // The parent goes inactive before the component is added, so the child's own flag stays true
    // while the hierarchy counts as inactive. Awake then waits for the activation, and a frame in
    // between brings nothing.
    parent->SetActive(false);
    child->AddComponent<Recorder>(journal, "c");
    Step();
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_TRUE(child->ActiveSelf());

    parent->SetActive(true);
    EXPECT_THAT(journal, ElementsAre("c.Awake", "c.OnEnable"));
}

TEST_F(Lifecycle, EnableAndActivationDriveEnableAndDisableHooks) {
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", parent->GetTransform());
    auto* recorder = child->AddComponent<Recorder>(journal, "c");
    // Frames of 5 ms are too short here for a fixed step to fall due, which keeps FixedUpdate out
    // of the expected lists.
    Step(0.005);
    journal.clear();

    recorder->SetEnabled(false);
    recorder->SetEnabled(false);  // no change, no hook
    Step(0.005);
    recorder->SetEnabled(true);
    // The child's own flag does not change. It gets OnDisable because an ancestor went inactive,
    // and OnEnable when the ancestor returns. Both later steps fall into times when the recorder
    // is off, hence no Update in the list.
    parent->SetActive(false);
    Step(0.005);
    parent->SetActive(true);
    // Start ran once; a disabled behaviour misses Update.
    EXPECT_THAT(journal, ElementsAre("c.OnDisable", "c.OnEnable", "c.OnDisable", "c.OnEnable"));
    EXPECT_TRUE(recorder->IsActiveAndEnabled());
}

TEST_F(Lifecycle, DisabledBehaviourStartsWhenFirstEnabled) {
    auto* object = GameObject::Create("a");
    auto* recorder = object->AddComponent<Recorder>(journal, "r");
    // Switched off before its first frame, the behaviour has had Awake but not Start. Start is
    // held back rather than lost, and comes in the first frame after enabling.
    recorder->SetEnabled(false);
    Step(0.005);
    recorder->SetEnabled(true);
    journal.clear();
    Step(0.005);
    EXPECT_THAT(journal, ElementsAre("r.Start", "r.Update", "r.LateUpdate"));
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
    auto* object = GameObject::Create("a");
    auto* child = GameObject::Create("b", object->GetTransform());
    // The child's recorder is added first on purpose: the frame hooks follow the order of adding,
    // child before parent, while the destroy hooks go down the hierarchy, parent before child.
    // With the other order of adding, the two rules could not be told apart.
    child->AddComponent<Recorder>(journal, "child");
    object->AddComponent<Recorder>(journal, "parent");
    Ref<GameObject> parentRef(object), childRef(child);
    Step(0.005);
    journal.clear();

    Object::Destroy(object);
    EXPECT_TRUE(parentRef);  // still there until the frame ends
    EXPECT_EQ(GameObject::Find("a"), object);
    Step(0.005);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    // The ref reads as empty but still knows that it once had an object.
    EXPECT_TRUE(parentRef.WasDestroyed());
    EXPECT_EQ(GameObject::Find("a"), nullptr);
    // The frame still ran the hooks; then disable and destroy, parents first.
    EXPECT_THAT(journal, ElementsAre("child.Update", "parent.Update", "child.LateUpdate",
                                     "parent.LateUpdate", "parent.OnDisable", "parent.OnDestroy",
                                     "child.OnDisable", "child.OnDestroy"));
}

TEST_F(Lifecycle, DelayedDestroyWaitsForScaledTime) {
    auto* object = GameObject::Create("a");
    Ref<GameObject> ref(object);
    Object::Destroy(object, 0.5f);
    // After 0.3 s the delay of 0.5 s has not passed, after 0.6 s it has. Neither sum lies close to
    // the limit, so rounding cannot decide the outcome.
    Step(0.3);
    EXPECT_TRUE(ref);
    Step(0.3);
    EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, DestroyImmediateInsideAHookKeepsMemoryUntilTheHookReturns) {
    // A behaviour that destroys its own object in Update and keeps using its members.
    struct SelfDestroyer : engine::Behaviour {
        int updates = 0;
        bool sawDestroyed = false;
        void Update() override {
            ++updates;
            Object::DestroyImmediate(&GetGameObject());
            sawDestroyed = IsDestroyed();
            // This writes to a member after the object has been destroyed, which is valid only
            // while the engine holds the memory back until Update returns.
            ++updates;
        }
    };
    auto* object = GameObject::Create("a");
    auto* behaviour = object->AddComponent<SelfDestroyer>();
    Ref<SelfDestroyer> ref(behaviour);
    struct Watcher : engine::Behaviour {
        Ref<SelfDestroyer> watched;
        // Starts at -1 so that a LateUpdate that never ran differs from one that saw an empty ref
        // (0).
        int seen = -1;
        void LateUpdate() override { seen = watched ? 1 : 0; }
    };
    auto* watcher = GameObject::Create("w")->AddComponent<Watcher>();
    watcher->watched = ref;
    // One frame is enough: Update destroys the object, and the watcher's LateUpdate in the same
    // frame already finds the ref empty.
    Step();
    EXPECT_FALSE(ref);
    EXPECT_EQ(watcher->seen, 0);
}

TEST_F(Lifecycle, DestroyingAComponentLeavesTheObject) {
    auto* object = GameObject::Create("a");
    auto* recorder = object->AddComponent<Recorder>(journal, "r");
    journal.clear();
    // Both hooks run inside this call, with no Step needed. The one component left afterwards is
    // the Transform.
    Object::DestroyImmediate(recorder);
    EXPECT_THAT(journal, ElementsAre("r.OnDisable", "r.OnDestroy"));
    EXPECT_EQ(object->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(object->ComponentCount(), 1u);

    engine::LogCapture log;
    // An object cannot lose its Transform. The request is refused with a logged error instead of
    // an exception, and the object lives on.
    Object::DestroyImmediate(&object->GetTransform());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "not allowed"));
    EXPECT_FALSE(object->IsDestroyed());
}

TEST_F(Lifecycle, NeverAwokenComponentGetsNoDestroyHook) {
    auto* object = GameObject::Create("a");
    // With the object inactive before the component arrives, Awake never runs, and a component
    // without Awake gets neither OnDisable nor OnDestroy.
    object->SetActive(false);
    object->AddComponent<Recorder>(journal, "r");
    Object::DestroyImmediate(object);
    EXPECT_TRUE(journal.empty());
}

TEST_F(Lifecycle, ExceptionInAHookIsLoggedAndOtherHooksGoOn) {
    struct Thrower : engine::Behaviour {
        int updates = 0, lateUpdates = 0;
        void Update() override {
            ++updates;
            throw std::runtime_error("update failed");
        }
        void LateUpdate() override { ++lateUpdates; }
    };
    // Must exist before the first step, since it has to catch the exceptions of both frames. A
    // throw in Update costs the behaviour neither its LateUpdate in that frame nor its Update in
    // the next, hence two of each.
    engine::LogCapture log;
    auto* thrower = GameObject::Create("t")->AddComponent<Thrower>();
    Step();
    Step();
    EXPECT_EQ(thrower->updates, 2);
    EXPECT_EQ(thrower->lateUpdates, 2);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "update failed (in Update of 't')"));
}

TEST_F(Lifecycle, BehaviourAddedDuringUpdateStartsNextFrame) {
    struct Spawner : engine::Behaviour {
        Journal* journal = nullptr;
        bool spawned = false;
        void Update() override {
            if (!spawned) {
                spawned = true;
                // Awake and OnEnable run inside AddComponent, even in the middle of another
                // behaviour's Update. The newcomer then sits out the rest of the frame, LateUpdate
                // included.
                GameObject::Create("late")->AddComponent<Recorder>(*journal, "late");
            }
        }
    };
    auto* spawner = GameObject::Create("s")->AddComponent<Spawner>();
    spawner->journal = &journal;
    Step(0.005);
    EXPECT_THAT(journal, ElementsAre("late.Awake", "late.OnEnable"));
    journal.clear();
    Step(0.005);
    EXPECT_THAT(journal, ElementsAre("late.Start", "late.Update", "late.LateUpdate"));
}

TEST_F(Lifecycle, PauseAndFocusReachActiveBehaviours) {
    GameObject::Create("a")->AddComponent<Recorder>(journal, "a");
    auto* inactive = GameObject::Create("b");
    inactive->AddComponent<Recorder>(journal, "b");
    inactive->SetActive(false);
    Step();
    journal.clear();
    // Notifications arrive at once, without a Step. The recorder on the inactive object hears
    // neither.
    GetEngine().NotifyApplicationPause(true);
    GetEngine().NotifyApplicationFocus(false);
    EXPECT_THAT(journal, ElementsAre("a.Pause", "a.Blur"));
}

TEST_F(Lifecycle, StoppingTheEngineDestroysEverything) {
    GameObject::Create("a")->AddComponent<Recorder>(journal, "a");
    Step();
    journal.clear();
    StopEngine();
    EXPECT_THAT(journal, ElementsAre("a.OnDisable", "a.OnDestroy"));
}

TEST_F(Lifecycle, ComponentSharesItsObjectName) {
    auto* object = GameObject::Create("first");
    auto* recorder = object->AddComponent<Recorder>(journal, "r");
    object->SetName("second");
    EXPECT_EQ(recorder->Name(), "second");
    // Renaming works from either side, because the object and its components, the Transform among
    // them, show one common name.
    recorder->SetName("third");
    EXPECT_EQ(object->Name(), "third");
    EXPECT_EQ(object->GetTransform().Name(), "third");
}

TEST(Ref, ReadsEmptyAfterDestructionAndThrowsOnAccess) {
    engine::Ref<GameObject> empty;
    EXPECT_FALSE(empty);
    EXPECT_THROW(empty->Name(), engine::MissingReferenceError);
    EXPECT_TRUE(empty == nullptr);
}

}  // namespace
