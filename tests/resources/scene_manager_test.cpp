/*
 * These tests drive scene replacement, additive loading and unloading against a real bundle file,
 * stepping frames by hand until each outcome shows. The fixture writes the scene bundle and its
 * manifest, initializes the resource manager, then opens the bundle, so that the tests can ask for
 * scenes by bare name. Root objects such as "Arena" or "Bar" act as markers: finding one by name
 * shows that its scene is in, and finding none shows that it is gone.
 */
#include "resources/scene_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle_writer.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "tests/resources/resource_test_support.h"

namespace {

using engine::GameObject;
using engine::Json;
using engine::Scenes;
using Tessel::SceneManager;

std::vector<std::string> LoadedNames() {
    std::vector<std::string> names;
    for (auto* scene : Scenes::Loaded()) {
        names.push_back(scene->Name());
    }
    return names;
}

// The scene bundle opened through the asset-bundle manager, as the scripts do it.
class SceneManagerTest : public tessel_test::ResourceTest {
  protected:
    SceneManagerTest() {
        engine::AssetBundleWriter writer("art_scenes_battle.assetpack");
        writer.AddJson("Battle", engine::AssetType::Scene,
                       Json::parse(R"({"roots": [{"name": "Arena"}, {"name": "Judge"}]})"));
        writer.AddJson("Hud", engine::AssetType::Scene,
                       Json::parse(R"({"roots": [{"name": "Bar"}]})"));
        Write(writer, "art_scenes_battle.assetpack");
        WriteManifest({{"art_scenes_battle.assetpack", {}}});
        EXPECT_TRUE(Initialize());
        bool opened = false;
        // A scene bundle yields no object here, so an empty result counts as success; the flag
        // also stays false if the callback never runs.
        m_manager->LoadObjectAssetSync("Art/Scenes/Battle/Battle",
                                       [&opened](const auto& object) { opened = !object; });
        EXPECT_TRUE(opened);
        m_scenes = m_gameManager->AddComponent<SceneManager>();
        // Lives in the starting scene rather than the kept one, so it vanishes only when that
        // scene is replaced.
        GameObject::Create("Menu");
    }

    SceneManager* m_scenes = nullptr;
};

TEST_F(SceneManagerTest, LoadSceneReplacesTheScenesAndReportsUntilDone) {
    engine::Scene& before = Scenes::Active();
    std::vector<float> values;
    m_scenes->LoadScene("Battle", [&values](float value) { values.push_back(value); });
    ASSERT_TRUE(StepUntil([&] { return !values.empty() && values.back() == 1.0f; }));
    // Extra frames give a late report the chance to arrive, which the count of 1.0 values below
    // would catch.
    StepFrames(5);

    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"DontDestroyOnLoad", "Battle"}));
    EXPECT_NE(&Scenes::Active(), &before);
    EXPECT_EQ(GameObject::Find("Menu"), nullptr);
    EXPECT_NE(GameObject::Find("Arena"), nullptr);
    EXPECT_NE(GameObject::Find("Judge"), nullptr);
    // At least one progress value must come before the closing 1.0.
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(std::count(values.begin(), values.end(), 1.0f), 1);  // nothing after the end
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST_F(SceneManagerTest, AddSceneJoinsAndRemoveSceneUnloads) {
    engine::Scene& main = Scenes::Active();
    SceneManager::AddScene("Hud");
    EXPECT_EQ(GameObject::Find("Bar"), nullptr);  // returns at once
    ASSERT_TRUE(StepUntil([] { return GameObject::Find("Bar") != nullptr; }));
    EXPECT_EQ(&Scenes::Active(), &main);
    EXPECT_NE(GameObject::Find("Menu"), nullptr);
    EXPECT_EQ(GameObject::Find("Bar")->GetScene().Name(), "Hud");

    SceneManager::RemoveScene("Hud");
    // Unloading is deferred: the scene is still listed right after the call and goes in a later
    // frame.
    EXPECT_NE(Scenes::Find("Hud"), nullptr);
    ASSERT_TRUE(StepUntil([] { return Scenes::Find("Hud") == nullptr; }));
    EXPECT_EQ(GameObject::Find("Bar"), nullptr);
    EXPECT_NE(GameObject::Find("Menu"), nullptr);
}

TEST_F(SceneManagerTest, ASceneThatCannotLoadEndsTheReportAndKeepsTheScenes) {
    // Must exist before the load so that the error it logs is counted.
    engine::LogCapture log;
    auto before = LoadedNames();
    std::vector<float> values;
    m_scenes->LoadScene("Nowhere", [&values](float value) { values.push_back(value); });
    StepFrames(5);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(LoadedNames(), before);
    EXPECT_NE(GameObject::Find("Menu"), nullptr);
    EXPECT_GE(log.Count(engine::LogType::Error), 1u);
}

}  // namespace
