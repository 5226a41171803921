// A skeleton of 50 bones and 30 slots (20 quads, 10 meshes of 16 triangles) playing a looping
// animation that turns, moves and scales every bone: the pose and the mesh fill of one frame,
// the engine frame around them without drawing, and with the software rasterizer drawing it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/json_values.h"
#include "engine/assets/texture2d.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/skeleton/skeleton_asset.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/rect_transform.h"

namespace {

using namespace engine;

constexpr int kBones = 50;
constexpr int kSlots = 30;
constexpr int kMeshes = 10;

// "b3", "s12": built by appending, which g++ 12 at -O3 does not mistake for an overlapping copy
// as it does "b" + std::to_string(i).
std::string Named(char prefix, int index) {
    std::string name(1, prefix);
    name += std::to_string(index);
    return name;
}

Json BenchSkeleton() {
    Json bones = Json::array();
    bones.push_back({{"name", "b0"}});
    for (int i = 1; i < kBones; ++i) {
        // A tree: each bone hangs on the one half its index, so chains are several deep.
        bones.push_back({{"name", Named('b', i)},
                         {"parent", Named('b', i / 2)},
                         {"x", 12},
                         {"y", 4 * (i % 3)},
                         {"rotation", 10 * (i % 7)}});
    }
    Json slots = Json::array();
    Json skin = Json::object();
    for (int i = 0; i < kSlots; ++i) {
        std::string name = Named('s', i);
        std::string bone = Named('b', kBones - 1 - i);
        slots.push_back({{"name", name}, {"bone", bone}, {"attachment", name}});
        if (i < kSlots - kMeshes) {
            skin[name][name] = {{"region", "part"}, {"width", 24}, {"height", 24}};
        } else {
            // A 3 x 3 grid of vertices: 8 triangles, doubled over a second layer of uvs.
            Json vertices = Json::array(), uvs = Json::array(), triangles = Json::array();
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 3; ++x) {
                    vertices.push_back(x * 10);
                    vertices.push_back(y * 10 - 10);
                    uvs.push_back(x * 0.5);
                    uvs.push_back(y * 0.5);
                }
            }
            for (int layer = 0; layer < 2; ++layer) {
                for (int y = 0; y < 2; ++y) {
                    for (int x = 0; x < 2; ++x) {
                        int a = y * 3 + x;
                        triangles.insert(triangles.end(), {a, a + 3, a + 4, a + 4, a + 1, a});
                    }
                }
            }
            skin[name][name] = {{"type", "mesh"},
                                {"region", "part"},
                                {"vertices", vertices},
                                {"uvs", uvs},
                                {"triangles", triangles}};
        }
    }
    Json timelines = Json::object();
    for (int i = 0; i < kBones; ++i) {
        Json rotate = Json::array(), translate = Json::array(), scale = Json::array();
        for (int key = 0; key <= 4; ++key) {
            float time = key * 0.5f;
            rotate.push_back({{"time", time}, {"angle", (key % 2) * 20 - 10}});
            translate.push_back({{"time", time}, {"x", key % 2}, {"y", -(key % 2)}});
            scale.push_back({{"time", time}, {"x", 1 + 0.1 * (key % 2)}, {"y", 1}});
        }
        timelines[Named('b', i)] = {{"rotate", rotate}, {"translate", translate}, {"scale", scale}};
    }
    return {{"bones", bones},
            {"slots", slots},
            {"skins", {{"default", skin}}},
            {"animations", {{"dance", {{"bones", timelines}}}}}};
}

struct SkeletonScene {
    std::unique_ptr<Engine> engine;
    SkeletonFigure* graphic = nullptr;

    explicit SkeletonScene(bool draws) {
        EngineOptions options;
        options.manualClock = true;
        options.application.screenWidth = 512;
        options.application.screenHeight = 512;
        engine = std::make_unique<Engine>(options);
        CanvasDrawing::Current().SetDrawsFrames(draws);
        auto page = std::make_shared<Texture2D>("page", 64, 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                page->SetPixel(
                    x, y,
                    {static_cast<std::uint8_t>(x * 4), 128, static_cast<std::uint8_t>(y * 4), 255});
            }
        }
        Json atlas = {
            {"pages", {"page"}},
            {"regions",
             {{{"name", "part"}, {"page", 0}, {"x", 0}, {"y", 0}, {"width", 32}, {"height", 32}}}}};
        auto data = SkeletonAsset::FromJson(
            "bench", BenchSkeleton(), atlas,
            [page](std::string_view, AssetType) -> std::shared_ptr<Object> { return page; });
        auto* canvas = GameObject::Create("Canvas")->AddComponent<Canvas>();
        GameObject* object = GameObject::Create("skeleton", canvas->GetTransform());
        object->AddComponent<RectTransform>();
        graphic = object->AddComponent<SkeletonFigure>();
        graphic->SetStartingAnimation("dance");
        graphic->SetSkeletonAsset(data);
        engine->Step(1.0 / 60);
    }
};

// What a skeleton costs a frame: the pose (animation state, bones) and the mesh fill.
void BM_SkeletonPoseAndMeshFill(benchmark::State& state) {
    SkeletonScene scene(false);
    for (auto _ : state) {
        scene.graphic->UpdatePose(1.0f / 60);
        scene.graphic->Rebuild();
        benchmark::DoNotOptimize(scene.graphic->GetMesh().vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(scene.graphic->GetMesh().vertices.size());
    state.counters["triangles"] = static_cast<double>(scene.graphic->GetMesh().indices.size() / 3);
}
BENCHMARK(BM_SkeletonPoseAndMeshFill);

// The same inside whole engine frames (update hook, canvas rebuild), not drawn.
void BM_SkeletonEngineFrame(benchmark::State& state) {
    SkeletonScene scene(false);
    std::uint64_t before = scene.graphic->MeshRebuildCount();
    for (auto _ : state) {
        scene.engine->Step(1.0 / 60);
    }
    state.counters["rebuilds/frame"] =
        static_cast<double>(scene.graphic->MeshRebuildCount() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_SkeletonEngineFrame);

// And drawn by the software rasterizer into a 512 x 512 frame.
void BM_SkeletonEngineFrameDrawn(benchmark::State& state) {
    SkeletonScene scene(true);
    for (auto _ : state) {
        scene.engine->Step(1.0 / 60);
    }
}
BENCHMARK(BM_SkeletonEngineFrameDrawn);

}  // namespace
