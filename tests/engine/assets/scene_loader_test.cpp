/*
 * Checks loading scenes from an open bundle, at once or over several frames, replacing the loaded
 * scenes or joining them. The fixture sets up a bundle with two good scenes and one faulty one, an
 * object in the main scene and one in the persistent scene. Which of these objects can still be
 * found shows what each load replaced. Immediate loads report failure by throwing, asynchronous
 * ones through the operation's error text, and either way the loaded scenes must stay as they
 * were.
 */
#include "engine/assets/scene_loader.h"

#include <gtest/gtest.h>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/scene_asset.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/scene.h"
#include "tests/engine/assets/asset_test_support.h"

namespace {

using engine::AssetType;
using engine::GameObject;
using engine::Json;
using engine::LoadSceneMode;
using engine::SceneLoader;
using engine::Scenes;
using tessel_test::Probe;

// Keeps the order of Scenes::Loaded, so comparisons with it check the order of the scenes as well
// as their names.
std::vector<std::string> LoadedNames() {
    std::vector<std::string> names;
    for (auto* scene : Scenes::Loaded()) {
        names.push_back(scene->Name());
    }
    return names;
}

class SceneLoading : public tessel_test::AssetTest {
  protected:
    SceneLoading() {
        engine::AssetBundleWriter writer("art_scenes_battle.assetpack");
        writer.AddJson("Battle", AssetType::Scene, Json::parse(R"({"roots": [
            {"name": "Arena", "id": "arena", "children": [{"name": "Gate"}]},
            {"name": "Judge", "components": [{"type": "Probe", "settings":
                {"label": "judge", "target": {"$ref": "arena"}}}]}]})"));
        writer.AddJson("Hud", AssetType::Scene, Json::parse(R"({"roots": [{"name": "Bar"}]})"));
        // The flaw is a setting's value, so the bundle still opens and the failure waits until the
        // scene is loaded.
        writer.AddJson("Broken", AssetType::Scene, Json::parse(R"({"roots": [{"name": "Bad",
            "components": [{"type": "Probe", "settings": {"count": false}}]}]})"));
        m_bundle = engine::AssetBundle::LoadFromMemory(writer.ToBytes());
        // Menu lands in the active scene and goes when that is replaced; Keeper moves to the
        // persistent scene and stays.
        GameObject::Create("Menu");
        Scenes::DontDestroyOnLoad(*GameObject::Create("Keeper"));
    }

    // Held for the whole test because scenes can be loaded only while their bundle is open.
    std::shared_ptr<engine::AssetBundle> m_bundle;
};

TEST_F(SceneLoading, SingleReplacesTheScenesButKeepsThePersistentOne) {
    EXPECT_EQ(SceneLoader::AvailableScenes(),
              (std::vector<std::string>{"Battle", "Hud", "Broken"}));
    // The lookup ignores case, and the scene takes its name from the bundle, not from the request.
    auto& battle = SceneLoader::LoadScene("battle");
    EXPECT_EQ(battle.Name(), "Battle");
    EXPECT_EQ(&Scenes::Active(), &battle);
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"DontDestroyOnLoad", "Battle"}));
    EXPECT_EQ(GameObject::Find("Menu"), nullptr);
    EXPECT_NE(GameObject::Find("Keeper"), nullptr);
    EXPECT_NE(GameObject::Find("Arena/Gate"), nullptr);
    auto* judge = GameObject::Find("Judge");
    ASSERT_NE(judge, nullptr);
    EXPECT_EQ(judge->GetComponent<Probe>()->labelAtAwake, "judge");
    EXPECT_EQ(judge->GetComponent<Probe>()->target.Get(), GameObject::Find("Arena"));
    // Arena and Judge are the roots; Gate is Arena's child and does not count.
    EXPECT_EQ(battle.RootCount(), 2u);
}

TEST_F(SceneLoading, AdditiveJoinsTheLoadedScenes) {
    engine::Scene& main = Scenes::Active();
    auto& hud = SceneLoader::LoadScene("Hud", LoadSceneMode::Additive);
    // An additive load does not change which scene is active, although the new objects belong to
    // the new scene.
    EXPECT_EQ(&Scenes::Active(), &main);
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Main", "DontDestroyOnLoad", "Hud"}));
    EXPECT_NE(GameObject::Find("Menu"), nullptr);
    EXPECT_EQ(&GameObject::Find("Bar")->GetScene(), &hud);

    EXPECT_TRUE(SceneLoader::UnloadScene("HUD"));
    EXPECT_EQ(GameObject::Find("Bar"), nullptr);
    // The scene is already gone, so a second unload returns false, as it does for the persistent
    // scene, which cannot be unloaded.
    EXPECT_FALSE(SceneLoader::UnloadScene("Hud"));
    EXPECT_FALSE(SceneLoader::UnloadScene("DontDestroyOnLoad"));
}

TEST_F(SceneLoading, AsyncLoadReportsProgressUpToOne) {
    auto operation = SceneLoader::LoadSceneAsync("Battle");
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(GameObject::Find("Arena"), nullptr);
    float last = operation->Progress();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Limited by real time, so a load that hangs ends the loop and fails the ASSERT below instead
    // of blocking.
    while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline) {
        // Progress may stand still but not fall, and 1 is reserved for a finished load.
        EXPECT_LT(operation->Progress(), 1.0f);
        EXPECT_GE(operation->Progress(), last);
        last = operation->Progress();
        EXPECT_NE(GameObject::Find("Menu"), nullptr);  // the old scene stays until the end
        Step();
    }
    ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->Progress(), 1.0f);
    EXPECT_EQ(operation->Error(), "");
    ASSERT_NE(operation->GetScene(), nullptr);
    EXPECT_EQ(operation->GetScene()->Name(), "Battle");
    EXPECT_NE(GameObject::Find("Arena"), nullptr);
    EXPECT_EQ(GameObject::Find("Menu"), nullptr);

    // A dropped operation still loads; unloading waits for the next frame.
    SceneLoader::LoadSceneAsync("Hud", LoadSceneMode::Additive).reset();
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // With the operation dropped there is nothing to ask, so the loop watches for the scene
    // itself.
    while (!Scenes::Find("Hud") && std::chrono::steady_clock::now() < deadline) {
        Step();
    }
    ASSERT_NE(GameObject::Find("Bar"), nullptr);
    auto unload = SceneLoader::UnloadSceneAsync("Hud");
    EXPECT_FALSE(unload->IsDone());
    EXPECT_NE(GameObject::Find("Bar"), nullptr);
    Step();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(unload->Error(), "");
    EXPECT_EQ(GameObject::Find("Bar"), nullptr);
}

TEST_F(SceneLoading, FailedLoadsLeaveTheLoadedScenesAlone) {
    engine::LogCapture log;
    auto before = LoadedNames();
    EXPECT_THROW(SceneLoader::LoadScene("Broken"), engine::FormatError);
    EXPECT_EQ(LoadedNames(), before);
    EXPECT_NE(GameObject::Find("Menu"), nullptr);

    // The bad setting that threw above must not throw here; it ends the operation with an error
    // text and no scene.
    auto broken = SceneLoader::LoadSceneAsync("Broken");
    ASSERT_TRUE(StepUntilDone(*broken));
    EXPECT_NE(broken->Error().find("'count' must be a whole number"), std::string::npos)
        << broken->Error();
    EXPECT_EQ(broken->GetScene(), nullptr);
    EXPECT_EQ(LoadedNames(), before);

    // Scenes are available only from open bundles.
    m_bundle->Unload(true);
    EXPECT_TRUE(SceneLoader::AvailableScenes().empty());
    // A name that no open bundle offers is an ArgumentError, while faulty scene content is a
    // FormatError.
    EXPECT_THROW(SceneLoader::LoadScene("Battle"), engine::ArgumentError);
    auto missing = SceneLoader::LoadSceneAsync("Battle");
    // Finished without a single frame, since there is nothing to load; the reason is in the
    // operation and also in the log.
    EXPECT_TRUE(missing->IsDone());
    EXPECT_NE(missing->Error().find("no open asset bundle holds it"), std::string::npos);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "'Battle' cannot be loaded"));
    // Unloading an unknown scene does not throw either; its error is read after one frame.
    auto unload = SceneLoader::UnloadSceneAsync("Nowhere");
    Step();
    EXPECT_NE(unload->Error(), "");
    EXPECT_EQ(LoadedNames(), before);
}

}  // namespace
