// Whole UI frames through the engine: a portrait canvas with a background, a grid of two hundred
// sprite icons and forty progress bars (half of them radial), rebuilt and drawn by the frame loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace {

using namespace engine;

// The colour varies with x and y, and the alpha alternates in squares of 16 pixels: at (0, 0) the
// sum is 0 and alpha is 200, at (16, 0) it is 1 and alpha is 255.
std::shared_ptr<Texture2D> MakeAtlas() {
    auto atlas = std::make_shared<Texture2D>("atlas", 256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            atlas->SetPixel(x, y,
                            {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 160,
                             static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 255 : 200)});
        }
    }
    return atlas;
}

// Anchors and pivot are all zero, so the x, y, width and height of the place can be passed on
// directly as position and size. The caller borrows the returned image.
Image* Place(Transform& parent, Rect place, Color color) {
    GameObject* object = GameObject::Create("graphic", parent);
    auto* rect = object->AddComponent<RectTransform>();
    rect->SetAnchors({0, 0}, {0, 0});
    rect->SetPivot({0, 0});
    rect->SetAnchoredPosition({place.x, place.y});
    rect->SetSizeDelta({place.width, place.height});
    auto* image = object->AddComponent<Image>();
    image->SetColor(color);
    return image;
}

// Owns the engine that the objects are made in; the pointers in bars are borrowed and must not be
// used once the engine is gone.
struct UiScene {
    std::unique_ptr<Engine> engine;
    std::vector<Image*> bars;

    UiScene() {
        EngineOptions options;
        options.manualClock = true;
        options.application.screenWidth = 1080;
        options.application.screenHeight = 1920;
        engine = std::make_unique<Engine>(options);
        auto* canvas = GameObject::Create("Canvas")->AddComponent<Canvas>();
        Transform& root = canvas->GetTransform();
        Place(root, {0, 0, 1080, 1920}, {0.1f, 0.1f, 0.2f, 1});
        auto atlas = MakeAtlas();
        auto icon = std::make_shared<Sprite>("icon", atlas, Rect{0, 0, 128, 128});
        for (int i = 0; i < 200; ++i) {
            // Ten columns, with i / 10 as a whole-number row: icon 37 is in column 7, row 3, at
            // (740, 540). The last one, 199, ends at (1030, 1890), inside the 1080 x 1920 screen.
            Image* image = Place(
                root, {40.0f + (i % 10) * 100.0f, 300.0f + (i / 10) * 80.0f, 90, 70}, {1, 1, 1, 1});
            image->SetSprite(icon);
        }
        for (int i = 0; i < 40; ++i) {
            // Four columns of ten rows. Bar 39 lies at (820, 263) and ends at y 287, short of the
            // icons, which start at 300.
            Image* bar = Place(root, {40.0f + (i % 4) * 260.0f, 20.0f + (i / 4) * 27.0f, 240, 24},
                               {0.2f, 0.8f, 0.3f, 1});
            bar->SetDrawMode(ImageDrawMode::Filled);
            bar->SetFillMethod(i % 2 ? ImageFillMethod::Radial : ImageFillMethod::Horizontal);
            bar->SetFillAmount(0.5f);
            bars.push_back(bar);
        }
        // Runs the first frame here, so that the initial building of the scene stays out of the
        // timed loops.
        engine->Step(1.0 / 30);
    }
};

// Nothing changes: the frame only draws what the meshes hold.
void BM_UiFrameUnchanged(benchmark::State& state) {
    UiScene scene;
    for (auto _ : state) {
        scene.engine->Step(1.0 / 30);
    }
    benchmark::DoNotOptimize(CanvasDrawing::Current().FramesDrawn());
}
BENCHMARK(BM_UiFrameUnchanged)->Unit(benchmark::kMillisecond);

// Every bar moves: forty meshes are rebuilt each frame.
void BM_UiFrameBarsMoving(benchmark::State& state) {
    UiScene scene;
    float amount = 0;
    for (auto _ : state) {
        // Climbs by 0.01 a frame and falls back to 0 once it has reached 1, so the amount always
        // differs from the previous frame's. Rounding can carry it past 1 by less than one step.
        amount = amount >= 1 ? 0 : amount + 0.01f;
        for (Image* bar : scene.bars) {
            bar->SetFillAmount(amount);
        }
        scene.engine->Step(1.0 / 30);
    }
}
BENCHMARK(BM_UiFrameBarsMoving)->Unit(benchmark::kMillisecond);

}  // namespace
