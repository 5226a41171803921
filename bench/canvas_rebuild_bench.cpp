// The canvas-rebuild phase of a canvas of a thousand images, one of which changes its colour or
// its fill each frame. Frames are not drawn, so an engine frame is the rebuild and what little
// else a frame does; only the changed image's mesh may be rebuilt.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace {

using namespace engine;

constexpr int kImages = 1000;
constexpr int kColumns = 25;

struct RebuildScene {
    std::unique_ptr<Engine> engine;
    std::vector<Image*> images;

    RebuildScene() {
        EngineOptions options;
        options.manualClock = true;
        options.application.screenWidth = 1080;
        options.application.screenHeight = 1920;
        engine = std::make_unique<Engine>(options);
        CanvasDrawing::Current().SetDrawsFrames(false);
        auto* canvas = GameObject::Create("Canvas")->AddComponent<Canvas>();
        auto atlas = std::make_shared<Texture2D>("atlas", 64, 64);
        auto icon = std::make_shared<Sprite>("icon", atlas, Rect{0, 0, 64, 64});
        // Simple, horizontally and radially filled images in turn, a grid of 25 by 40.
        const ImageFillMethod methods[] = {ImageFillMethod::None, ImageFillMethod::Horizontal,
                                           ImageFillMethod::Radial};
        for (int i = 0; i < kImages; ++i) {
            GameObject* object = GameObject::Create("image", canvas->GetTransform());
            auto* rect = object->AddComponent<RectTransform>();
            rect->SetAnchors({0, 0}, {0, 0});
            rect->SetPivot({0, 0});
            rect->SetAnchoredPosition({(i % kColumns) * 43.0f, (i / kColumns) * 48.0f});
            rect->SetSizeDelta({40, 44});
            auto* image = object->AddComponent<Image>();
            image->SetSprite(icon);
            ImageFillMethod method = methods[i % 3];
            if (method != ImageFillMethod::None) {
                image->SetDrawMode(ImageDrawMode::Filled);
                image->SetFillMethod(method);
                image->SetFillAmount(0.5f);
            }
            images.push_back(image);
        }
        engine->Step(1.0 / 30);
    }

    std::uint64_t MeshRebuilds() const {
        std::uint64_t sum = 0;
        for (const Image* image : images) {
            sum += image->MeshRebuildCount();
        }
        return sum;
    }
};

void BM_CanvasRebuildOneImageChanged(benchmark::State& state) {
    RebuildScene scene;
    const std::uint64_t before = scene.MeshRebuilds();
    std::int64_t frame = 0;
    for (auto _ : state) {
        // Every other frame a colour, else a fill: of a filled image its amount, of a simple
        // one its colour again.
        Image* image = scene.images[static_cast<size_t>(frame % kImages)];
        float shade = static_cast<float>(frame % 97) / 96.0f;
        if (frame % 2 == 0 || image->DrawMode() != ImageDrawMode::Filled) {
            image->SetColor({shade, 1.0f - shade, 0.5f, 1.0f});
        } else {
            image->SetFillAmount(image->FillAmount() > 0.5f ? 0.25f : 0.75f);
        }
        scene.engine->Step(1.0 / 30);
        ++frame;
    }
    state.counters["images"] = kImages;
    // One when only the changed image is rebuilt.
    state.counters["meshes_rebuilt_per_frame"] =
        static_cast<double>(scene.MeshRebuilds() - before) / static_cast<double>(frame);
}
BENCHMARK(BM_CanvasRebuildOneImageChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
