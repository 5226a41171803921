/*
 * Measures how fast the resource manager delivers 1000 small assets from 50 bundles that share
 * dependencies, once with synchronous loads and once with asynchronous ones. World writes the
 * bundles and their manifest to a temporary folder, starts an engine there and steps it until the
 * manager reports ready. Each iteration then requests every asset, counts the non-null objects
 * handed to a callback, and unloads all bundles with the timer paused so that the next iteration
 * has to load them again. The asynchronous loads also need engine frames to complete, so that
 * benchmark keeps stepping and counts the frames.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "resources/resource_manager.h"
#include "tests/support/temp_dir.h"
#include "util/log_tools.h"
#include "util/util.h"

namespace {

// 50 bundles of 20 assets each (10 texts, 10 small PNG textures). Bundles 0 to 4 are shared:
// 1 to 4 depend on 0, and every other bundle depends on two of them.
constexpr int kBundles = 50;
constexpr int kShared = 5;
constexpr int kAssetsPerBundle = 20;

std::string BundleName(int i) {
    return "bench_b" + std::to_string(i) + ".assetpack";
}

// Loads pass only this path, without a bundle name. Bench/B7/a3 stands for asset a3 in
// bench_b7.assetpack, so this function, BundleName and the names in WriteBundles must change
// together.
std::string AssetPath(int bundle, int asset) {
    return "Bench/B" + std::to_string(bundle) + "/a" + std::to_string(asset);
}

std::vector<std::string> DependenciesOf(int i) {
    if (i == 0) {
        return {};
    }
    if (i < kShared) {
        return {BundleName(0)};
    }
    // The two indexes differ by 2 modulo 5, so they are never the same bundle. Bundle 7 depends on
    // 2 and 4, which both depend on 0, giving a chain two levels deep.
    return {BundleName(i % kShared), BundleName((i + 2) % kShared)};
}

// An engine on the manual clock with a ready ResourceManager over the bench bundles.
class World {
  public:
    World() {
        // The empty sink drops log output, so writing it does not count in the timings.
        engine::Debug::SetSink([](engine::LogType, std::string_view) {});
        Tessel::LogTools::logLevel = Tessel::LogTools::LogLevel::Info;
        engine::EngineOptions options;
        options.manualClock = true;
        options.application.platform = engine::RuntimePlatform::Android;
        options.application.packagePath = m_folder.Path();
        options.application.persistentDataPath = m_folder.Path();
        m_engine = std::make_unique<engine::Engine>(options);
        // The engine comes first because the target folder is asked from Util::GetLocalPath, and
        // the files must exist before Initialize looks for the manifest.
        WriteBundles();
        auto* holder = engine::GameObject::Create("GameManager");
        m_manager = holder->AddComponent<Tessel::ResourceManager>();
        bool ready = false;
        m_manager->Initialize("StreamingAssets", [&ready] { ready = true; });
        // Initialization finishes through a callback, so frames run until it has fired. Waiting
        // here also keeps the captured reference to the local flag valid.
        while (!ready) {
            Frame();
        }
    }

    void Frame() { m_engine->Step(1.0 / 30.0); }
    Tessel::ResourceManager& Manager() { return *m_manager; }

    void UnloadAll() {
        // Going down from the highest index releases the dependent bundles before the shared ones,
        // 4 to 0, that they need.
        for (int i = kBundles - 1; i >= 0; --i) {
            // One unload may not be enough for a bundle that was requested several times or is a
            // dependency of others, so it repeats until the manager no longer reports the bundle.
            while (m_manager->GetLoadedAssetBundle(BundleName(i), true)) {
                m_manager->UnloadAssetBundle(BundleName(i), true);
            }
        }
    }

  private:
    void WriteBundles() {
        std::string folder = Tessel::Util::GetLocalPath();
        std::filesystem::create_directories(folder);
        std::vector<engine::AssetBundleManifest::Bundle> list;
        for (int i = 0; i < kBundles; ++i) {
            engine::AssetBundleWriter writer(BundleName(i));
            for (int a = 0; a < kAssetsPerBundle; ++a) {
                std::string name = std::string("a") + std::to_string(a);
                if (a % 2 == 0) {
                    writer.AddText(name, std::string(256, static_cast<char>('a' + a)));
                } else {
                    engine::Texture2D texture(name, 16, 16);
                    // One red pixel, placed by asset and bundle index, varies the images. The
                    // modulo keeps it inside 16 by 16: asset 19 lands in column 3.
                    texture.SetPixel(a % 16, i % 16, {255, 0, 0, 255});
                    writer.AddTexture(name, texture);
                }
            }
            // The name is appended directly, so the folder path has to end with a separator.
            writer.WriteFile(folder + BundleName(i));
            list.push_back({BundleName(i), DependenciesOf(i)});
        }
        engine::AssetBundleWriter manifest("StreamingAssets");
        manifest.AddManifest(engine::AssetBundleManifest("AssetBundleManifest", list));
        // The manifest's file name must match the one given to Initialize.
        manifest.WriteFile(folder + "StreamingAssets");
    }

    // Members are destroyed in reverse order, so the engine is gone before the folder it reads
    // from. The manager pointer does not own its component.
    tessel_test::TempDir m_folder;
    std::unique_ptr<engine::Engine> m_engine;
    Tessel::ResourceManager* m_manager = nullptr;
};

void BM_LoadSync(benchmark::State& state) {
    World world;
    int delivered = 0;
    auto count = [&delivered](const std::shared_ptr<engine::Object>& object) {
        delivered += object ? 1 : 0;
    };
    for (auto _ : state) {
        delivered = 0;
        for (int b = 0; b < kBundles; ++b) {
            for (int a = 0; a < kAssetsPerBundle; ++a) {
                world.Manager().LoadObjectAssetSync(AssetPath(b, a), count);
            }
        }
        // The callbacks must have run before each synchronous load returned, so all 1000 are
        // expected here without a single frame.
        if (delivered != kBundles * kAssetsPerBundle) {
            state.SkipWithError("not every asset was delivered");
            break;
        }
        state.PauseTiming();
        world.UnloadAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBundles * kAssetsPerBundle);
}
BENCHMARK(BM_LoadSync)->Unit(benchmark::kMillisecond);

// All loads issued in one frame, then frames run until every asset has arrived. Range 0: frames
// run back to back, so their count says how fast the loop spins while workers decode. Otherwise
// each frame lasts at least 1/range seconds of real time, as in the application at that frame
// rate, and the count is the frames a player would wait.
void BM_LoadAsync(benchmark::State& state) {
    World world;
    int delivered = 0;
    long frames = 0;
    auto count = [&delivered](const std::shared_ptr<engine::Object>& object) {
        delivered += object ? 1 : 0;
    };
    // Integer division: a range of 60 gives 16,666,666 nanoseconds.
    const auto frameTime = state.range(0) > 0
                               ? std::chrono::nanoseconds(1'000'000'000 / state.range(0))
                               : std::chrono::nanoseconds(0);
    for (auto _ : state) {
        delivered = 0;
        for (int b = 0; b < kBundles; ++b) {
            for (int a = 0; a < kAssetsPerBundle; ++a) {
                world.Manager().LoadObjectAsset(AssetPath(b, a), count);
            }
        }
        auto next = std::chrono::steady_clock::now();
        while (delivered < kBundles * kAssetsPerBundle) {
            if (frameTime.count() > 0) {
                // The deadline advances by a fixed step instead of restarting from the current
                // time, so a frame that overruns shortens the next wait and the average rate
                // holds.
                next += frameTime;
                std::this_thread::sleep_until(next);
            }
            world.Frame();
            ++frames;
        }
        state.PauseTiming();
        world.UnloadAll();
        state.ResumeTiming();
    }
    // Frames add up over all iterations, and the flag divides them back to frames per iteration.
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kBundles * kAssetsPerBundle);
}
// Real time is used because decoding on workers and sleeping between frames do not show in this
// thread's CPU time.
BENCHMARK(BM_LoadAsync)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAsync)->Arg(60)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
