/*
 * Checks the cell pools: how a pool grows, takes cells back and survives cells destroyed
 * elsewhere, which settings are refused, and how a missing pool is asked of the template loader.
 * The pools and the loader live in one global object, so the fixture clears it around each test. A
 * cell goes from its pool to a parent with Take and back under the pool's inactive holder with
 * Give, where the next Take finds it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/recycle/cell_pool.h"
#include "tests/engine/recycle/recycle_fixture.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::CellPool;
using engine::CellPoolGrowth;
using engine::CellPools;
using engine::GameObject;

class CellPools_ : public tessel_test::EngineTest {
  protected:
    CellPools_() { CellPools::Global().Clear(); }
    ~CellPools_() override {
        // A test's loader captures that test's locals by reference, so it is replaced here once
        // the test body has ended.
        CellPools::Global().SetTemplateLoader({});
        CellPools::Global().Clear();
        StopEngine();
    }
};

TEST_F(CellPools_, PoolsGrowByTheirRuleAndTakeCellsBack) {
    GameObject* parent = GameObject::Create("Parent");
    struct Case {
        CellPoolGrowth growth;
        std::vector<size_t> created;  // after each of five takes
    };
    // Both cases start with two cells, so the first two takes create none. The third take then
    // makes one cell (3) or doubles the pool (4), and the fifth makes one (5) or doubles again
    // (8).
    for (const Case& c : {Case{CellPoolGrowth::OneAtATime, {2, 2, 3, 4, 5}},
                          Case{CellPoolGrowth::Double, {2, 2, 4, 4, 8}}}) {
        // The name is used again in the second round, and the counts start from 2 again because a
        // new pool takes its place.
        CellPool& pool =
            CellPools::Global().CreatePool("Row", recycle_test::RowTemplate(), {2, c.growth});
        EXPECT_EQ(pool.CellSize(), engine::Vector2(200, 40));
        std::vector<GameObject*> taken;
        for (size_t i = 0; i < 5; ++i) {
            taken.push_back(&pool.Take(parent->GetTransform()));
            EXPECT_EQ(pool.CreatedCount(), c.created[i]) << i;
            EXPECT_TRUE(taken.back()->ActiveInHierarchy());
            EXPECT_EQ(taken.back()->GetTransform().Parent(), &parent->GetTransform());
            EXPECT_EQ(taken.back()->Name(), "Row");
        }
        // Five takes leave no cell waiting in the first case and three (8 - 5) in the second.
        size_t before = pool.WaitingCount();
        pool.Give(*taken[0]);
        EXPECT_FALSE(taken[0]->ActiveSelf());
        EXPECT_EQ(pool.WaitingCount(), before + 1);
        // In the doubling case three other cells wait as well, so this also shows that the last
        // cell given is the first one taken.
        EXPECT_EQ(&pool.Take(parent->GetTransform()), taken[0]) << "the cell given back is reused";
    }
    // A waiting cell destroyed by others is skipped; so is its whole holder.
    CellPool& pool = CellPools::Global().CreatePool("Row", recycle_test::RowTemplate(), {3, {}});
    GameObject& cell = pool.Take(parent->GetTransform());
    pool.Give(cell);
    GameObject* holder = &cell.GetTransform().Parent()->GetGameObject();
    EXPECT_EQ(holder->Name(), "CellPool Row");
    EXPECT_FALSE(holder->ActiveSelf());
    engine::Object::DestroyImmediate(&cell);
    // Three were made and one destroyed; the count of waiting cells leaves out the dead one.
    EXPECT_EQ(pool.WaitingCount(), 2u);
    engine::Object::DestroyImmediate(holder);
    GameObject& fresh = pool.Take(parent->GetTransform());
    EXPECT_TRUE(fresh.ActiveInHierarchy());
    // The holder took the two remaining cells with it, so this take had to create one: 3 + 1.
    // Destroyed cells still count as created.
    EXPECT_EQ(pool.CreatedCount(), 4u);
}

TEST_F(CellPools_, BadPoolsAreRefused) {
    auto& pools = CellPools::Global();
    EXPECT_THROW(pools.CreatePool("", recycle_test::RowTemplate(), {}), engine::ArgumentError);
    EXPECT_THROW(pools.CreatePool("Row", nullptr, {}), engine::ArgumentError);
    EXPECT_THROW(pools.CreatePool("Row", recycle_test::RowTemplate(), {-1, {}}),
                 engine::ArgumentError);
    // A refused call leaves no pool behind under its name.
    EXPECT_EQ(pools.Find("Row"), nullptr);
}

TEST_F(CellPools_, TheLoaderIsAskedOnceUntilForgottenOrAPoolIsMade) {
    auto& pools = CellPools::Global();
    std::vector<std::string> asked;
    bool give = false;
    // The loader returns nothing; it delivers by creating the pool in `into` before it returns.
    pools.SetTemplateLoader(
        [&](CellPools& into, const std::string& name, engine::CellPoolSettings settings) {
            asked.push_back(name + ":" + std::to_string(settings.initialSize));
            if (give) {
                into.CreatePool(name, recycle_test::RowTemplate(), settings);
            }
        });
    EXPECT_EQ(pools.Request("Row", {3, {}}), nullptr);
    // The failed first request is remembered, so the loader isn't asked again until Forget.
    EXPECT_EQ(pools.Request("Row", {3, {}}), nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"Row:3"});
    pools.Forget("Row");
    give = true;
    CellPool* pool = pools.Request("Row", {3, {}});
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->CreatedCount(), 3u);
    // An existing pool is returned as it is; the size of 9 has no effect.
    EXPECT_EQ(pools.Request("Row", {9, {}}), pool);
    EXPECT_EQ(asked.size(), 2u);

    // The default loader takes the packaged template of that name.
    pools.SetTemplateLoader({});
    // The requested name is the path below Resources without the ".prefab.json" ending.
    m_package.Write("Resources/Cells/Plain.prefab.json",
                    R"({"root": {"name": "Plain", "components": [
                        {"type": "RectTransform", "settings": {"sizeDelta": [50, 20]}}]}})");
    CellPool* plain = pools.Request("Cells/Plain", {1, {}});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->CellSize(), engine::Vector2(50, 20));
    // The capture must exist before the request: a missing template gives a null pool and one
    // logged error, not an exception.
    engine::LogCapture log;
    EXPECT_EQ(pools.Request("Cells/Missing", {1, {}}), nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
}

}  // namespace
