/*
 * Tests pools of game objects, addressed by name, and pools of plain C++ objects, addressed by
 * element type, both reached through one manager component. A named pool clones a template, parks
 * inactive clones under a common root and hands out the one returned last. Destruction of surplus
 * objects waits for the end of the frame, so tests step a frame before they look for the effect.
 * The typed pools have no scene objects and run callbacks on reuse and release instead.
 */
#include "resources/object_pool_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/component_registry.h"
#include "engine/assets/object_template.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "resources/object_pool.h"
#include "resources/pool_info.h"
#include "tests/resources/resource_test_support.h"
#include "util/game_utils.h"

namespace {

using engine::GameObject;
using engine::LogType;
using Tessel::ObjectPool;
using Tessel::ObjectPoolManager;

// The managers as the start-up makes them: creating ResourceManager registers the shell's
// components, which the pools' copies carry.
class ObjectPoolTest : public tessel_test::ResourceTest {
  protected:
    // The template carries a GameUtils component, so that a test can tell whether a clone received
    // the template's components and not just its name.
    ObjectPoolTest() {
        m_pools = m_gameManager->AddComponent<ObjectPoolManager>();
        m_template = GameObject::Create("Bullet");
        m_template->AddComponent<Tessel::GameUtils>();
    }

    // Counts the children that are not marked as destroyed, so a surplus clone that still hangs
    // under the root does not pass for a live one.
    static int LiveChildren(engine::Transform& parent) {
        int live = 0;
        for (int i = 0; i < parent.ChildCount(); ++i) {
            live += parent.GetChild(i)->IsDestroyed() ? 0 : 1;
        }
        return live;
    }

    ObjectPoolManager* m_pools = nullptr;
    GameObject* m_template = nullptr;
};

TEST_F(ObjectPoolTest, CreatePoolKeepsAtMostMaxSizeUnderTheRoot) {
    ASSERT_NE(engine::ComponentRegistry::Global().Find("GameUtils"), nullptr);
    ASSERT_NE(engine::ComponentRegistry::Global().Find("Tessel.Main"), nullptr);
    // The numbers are the initial and the greatest size: five clones are made, three are kept and
    // two are surplus.
    auto pool = m_pools->CreatePool("bullets", 5, 3, m_template);
    engine::Transform* root = m_pools->PoolRootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "ObjectPool");
    EXPECT_EQ(root->Parent(), &m_gameManager->GetTransform());
    EXPECT_EQ(root->LocalScale(), engine::Vector3::One());
    EXPECT_EQ(root->LocalPosition(), engine::Vector3::Zero());
    // Asking again gives the same transform, so the root is made once and shared by the pools.
    EXPECT_EQ(m_pools->PoolRootObject(), root);
    EXPECT_EQ(m_pools->GetPool("bullets"), pool);

    ASSERT_EQ(pool->availableObjStack().size(), 3u);
    for (const auto& waiting : pool->availableObjStack()) {
        ASSERT_TRUE(waiting);
        EXPECT_FALSE(waiting->ActiveSelf());
        EXPECT_EQ(waiting->GetTransform().Parent(), root);
        EXPECT_EQ(waiting->Name(), "Bullet(Clone)");
        EXPECT_NE(waiting->GetComponent<Tessel::GameUtils>(), nullptr);
    }
    Step();  // the two clones beyond maxSize go at the end of the frame
    EXPECT_EQ(LiveChildren(*root), 3);
    EXPECT_EQ(root->ChildCount(), 3);
}

TEST_F(ObjectPoolTest, GetTakesTheLastReturnedAndGrowsWhenEmpty) {
    auto pool = m_pools->CreatePool("bullets", 2, 3, m_template);
    // The back of the vector is the top of the stack, so this is the object that the next Get must
    // hand out.
    GameObject* top = pool->availableObjStack().back().Get();
    GameObject* first = m_pools->Get("bullets");
    EXPECT_EQ(first, top);
    EXPECT_TRUE(first->ActiveSelf());
    GameObject* second = m_pools->Get("bullets");
    GameObject* grown = m_pools->Get("bullets");  // empty: a new clone
    GameObject* grownAgain = m_pools->Get("bullets");
    for (GameObject* object : {second, grown, grownAgain}) {
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->ActiveInHierarchy());
    }
    EXPECT_NE(grown, first);
    EXPECT_NE(grown, second);
    EXPECT_TRUE(pool->availableObjStack().empty());

    // Three objects go back into a pool that holds at most three, with `grown` last and so on top.
    for (GameObject* object : {first, second, grown}) {
        m_pools->Release("bullets", object);
    }
    EXPECT_EQ(pool->availableObjStack().size(), 3u);
    EXPECT_FALSE(grown->ActiveSelf());
    EXPECT_EQ(grown->GetTransform().Parent(), m_pools->PoolRootObject());
    EXPECT_EQ(m_pools->Get("bullets"), grown);  // last returned on top
    // Putting `grown` back fills the pool to three again; otherwise `grownAgain` would find a free
    // place and would not be destroyed.
    m_pools->Release("bullets", grown);

    // A full pool destroys what comes back beyond maxSize.
    engine::Ref<GameObject> extra(grownAgain);
    // `extra` was taken before the release and turns false once its object is gone, which lets the
    // test check without touching the raw pointer.
    m_pools->Release("bullets", grownAgain);
    EXPECT_EQ(pool->availableObjStack().size(), 3u);
    Step();
    EXPECT_FALSE(extra);
}

TEST_F(ObjectPoolTest, ObjectsDestroyedWhileWaitingArePassedOver) {
    auto pool = m_pools->CreatePool("bullets", 2, 5, m_template);
    // This is a copy of the pool's list, so the loop does not walk the pool's own container while
    // objects are being destroyed.
    std::vector<engine::Ref<GameObject>> waiting = pool->availableObjStack();
    for (auto& object : waiting) {
        engine::Object::DestroyImmediate(object.Get());
    }
    // Both waiting entries are dead. Get has to drop the two and then clone the template, which
    // leaves the stack empty and still returns a live object.
    GameObject* next = m_pools->Get("bullets");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->IsDestroyed());
    EXPECT_TRUE(next->ActiveSelf());
    EXPECT_TRUE(pool->availableObjStack().empty());
}

TEST_F(ObjectPoolTest, WrongNamesAreReportedAndLeaveTheObjectAlone) {
    // The pool starts empty, so anything found on its stack at the end would be `loose`, wrongly
    // taken in.
    auto pool = m_pools->CreatePool("A", 0, 5, m_template);
    GameObject* loose = GameObject::Create("Loose");
    engine::LogCapture log;

    EXPECT_EQ(m_pools->Get("nope"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "Invalid pool name specified: nope"));
    m_pools->Release("nope", loose);
    EXPECT_TRUE(log.Contains(LogType::Warning, "No pool available with name: nope"));
    // This goes straight to pool "A" with the name "B". The pool compares the names before it
    // touches the object, which therefore stays active and without a parent.
    pool->ReturnObjectToPool("B", loose);
    EXPECT_TRUE(log.Contains(LogType::Error, "Trying to add object to incorrect pool A "));

    EXPECT_TRUE(loose->ActiveSelf());
    EXPECT_EQ(loose->GetTransform().Parent(), nullptr);
    EXPECT_TRUE(pool->availableObjStack().empty());
}

TEST_F(ObjectPoolTest, AnEmptyPoolWithoutItsTemplateHasNothingToGive) {
    m_pools->CreatePool("bullets", 0, 5, m_template);
    // With nothing waiting and nothing left to clone, Get has no source for an object and must
    // answer with null and a warning.
    engine::Object::DestroyImmediate(m_template);
    engine::LogCapture log;
    EXPECT_EQ(m_pools->Get("bullets"), nullptr);
    EXPECT_TRUE(
        log.Contains(LogType::Warning,
                     "No object available in pool. Consider setting fixedSize to false.: bullets"));
}

TEST_F(ObjectPoolTest, ALoadedTemplateIsClonedAndANewPoolReplacesTheOld) {
    auto asset = engine::ObjectTemplate::FromJson("shell", R"({"root": {"name": "Shell",
        "components": [{"type": "GameUtils"}]}})");
    // The old pool clones "Bullet" and the new one "Shell", so the name of the object handed out
    // shows which pool answered.
    auto old = m_pools->CreatePool("shells", 1, 2, m_template);
    auto pool = m_pools->CreatePool("shells", 1, 2, asset);
    EXPECT_EQ(m_pools->GetPool("shells"), pool);
    GameObject* shell = m_pools->Get("shells");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->Name(), "Shell(Clone)");
    EXPECT_NE(shell->GetComponent<Tessel::GameUtils>(), nullptr);
    // The replaced pool's objects stay under the root.
    EXPECT_EQ(old->availableObjStack().size(), 1u);
    // The test still holds `old`, so the replaced pool and the clone waiting in it can be
    // examined.
    EXPECT_EQ(old->availableObjStack().back()->GetTransform().Parent(), m_pools->PoolRootObject());

    Tessel::PoolInfo info{"shells", m_template, 1, true};
    EXPECT_EQ(info.template_.Get(), m_template);
}

struct Bullet {
    int damage = 0;
};

// The active count is the number made less the number waiting: 1 - 0 = 1 after the first Get, 1 -
// 1 = 0 after the release. The last Get finds nothing waiting, so it makes a second element.
TEST(TypedObjectPool, ReusesReleasedElementsThroughTheCallbacks) {
    std::vector<std::string> calls;
    ObjectPool<Bullet> pool(
        [&](const auto& b) { calls.push_back("get " + std::to_string(b->damage)); },
        [&](const auto& b) { calls.push_back("release " + std::to_string(b->damage)); });
    auto bullet = pool.Get();
    ASSERT_TRUE(bullet);
    EXPECT_EQ(pool.countAll(), 1);
    EXPECT_EQ(pool.countActive(), 1);
    EXPECT_TRUE(calls.empty());  // a new element skips the get-callback

    bullet->damage = 7;
    pool.Release(bullet);
    EXPECT_EQ(pool.countInactive(), 1);
    EXPECT_EQ(pool.countActive(), 0);
    EXPECT_EQ(pool.Get(), bullet);
    EXPECT_EQ(pool.countAll(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"release 7", "get 7"}));
    EXPECT_NE(pool.Get(), bullet);
    EXPECT_EQ(pool.countAll(), 2);
}

TEST_F(ObjectPoolTest, TypedPoolsAreKeptPerElementType) {
    // No name is passed: the element type alone selects the pool, so there is at most one per
    // type.
    EXPECT_EQ(m_pools->Get<Bullet>(), nullptr);
    m_pools->Release(std::make_shared<Bullet>());  // no pool: nothing happens
    EXPECT_EQ(m_pools->GetPool<Bullet>(), nullptr);

    int gets = 0;
    auto pool = m_pools->CreatePool<Bullet>([&gets](const auto&) { ++gets; });
    EXPECT_EQ(m_pools->GetPool<Bullet>(), pool);
    EXPECT_EQ(m_pools->GetPool<std::string>(), nullptr);
    auto bullet = m_pools->Get<Bullet>();
    m_pools->Release(bullet);
    // The first Get builds the bullet without running the callback and this one reuses it, so
    // `gets` ends at 1.
    EXPECT_EQ(m_pools->Get<Bullet>(), bullet);
    EXPECT_EQ(gets, 1);

    // Creating a pool for the same type again replaces the first one and starts with a count of
    // zero. `pool` still holds the old object, so the two addresses are sure to differ.
    auto replacement = m_pools->CreatePool<Bullet>();
    EXPECT_NE(replacement, pool);
    EXPECT_EQ(m_pools->GetPool<Bullet>(), replacement);
    EXPECT_EQ(replacement->countAll(), 0);
}

}  // namespace
