#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "resources/resource_manager.h"
#include "tests/support/engine_fixture.h"
#include "util/log_tools.h"
#include "util/util.h"

namespace tessel_test {

// An engine on the manual clock presenting itself as a phone, so bundles live in the data folder,
// with a ResourceManager on a kept "GameManager" object.
class ResourceTest : public EngineTest {
  protected:
    ResourceTest() : EngineTest(false) {
        m_options.application.platform = engine::RuntimePlatform::Android;
        StartEngine();
        Tessel::LogTools::Reopen();
        std::filesystem::create_directories(Tessel::Util::GetLocalPath());
        m_gameManager = engine::GameObject::Create("GameManager");
        engine::Scenes::DontDestroyOnLoad(*m_gameManager);
        m_manager = m_gameManager->AddComponent<Tessel::ResourceManager>();
    }
    ~ResourceTest() override {
        Tessel::LogTools::Writer()->Release();
        StopEngine();
    }

    static std::string BundleFile(const std::string& name) {
        return Tessel::Util::GetLocalPath() + name;
    }
    static void Write(const engine::AssetBundleWriter& writer, const std::string& fileName) {
        writer.WriteFile(BundleFile(fileName));
    }
    static void WriteBytes(const std::string& fileName, const std::string& bytes) {
        std::ofstream(BundleFile(fileName), std::ios::binary | std::ios::trunc) << bytes;
    }
    // The manifest bundle "StreamingAssets" listing the bundles.
    static void WriteManifest(std::vector<engine::AssetBundleManifest::Bundle> bundles) {
        engine::AssetBundleWriter writer("StreamingAssets");
        writer.AddManifest(engine::AssetBundleManifest("AssetBundleManifest", std::move(bundles)));
        Write(writer, "StreamingAssets");
    }

    // Runs frames until the condition holds. Bundle work runs on worker threads in real time
    // while the clock is manual, so the bound is a generous real-time one; no frame logic
    // depends on it.
    bool StepUntil(const std::function<bool()>& done,
                   std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Step();
            std::this_thread::yield();
        }
        return true;
    }
    // Runs a few frames, for checking that something does not happen.
    void StepFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            Step();
        }
    }

    bool Initialize() {
        bool ready = false;
        m_manager->Initialize("StreamingAssets", [&ready] { ready = true; });
        return StepUntil([&ready] { return ready; });
    }

    int Count(const std::string& bundle) const {
        auto info = m_manager->GetLoadedAssetBundle(bundle, true);
        return info ? info->m_ReferencedCount : 0;
    }
    bool IsOpen(const std::string& bundle) const {
        return m_manager->LoadedAssetBundles().contains(bundle);
    }

    engine::GameObject* m_gameManager = nullptr;
    Tessel::ResourceManager* m_manager = nullptr;
};

}  // namespace tessel_test
