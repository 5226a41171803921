// The camera blur of a full portrait frame as RapidBlurEffectUtlis runs it after the camera has
// drawn: a quarter-size copy, two blur iterations of two separable steps, and the stretch back.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/assets/shader.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/effect_shaders.h"
#include "engine/render/render_texture.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas_drawing.h"
#include "ui/rapid_blur_effect_utlis.h"

namespace {

void BlurOfAPortraitFrame(benchmark::State& state) {
    engine::EngineOptions options;
    // No frame is ever stepped: the engine is there for the camera and the blur component, and the
    // loop calls the effect directly.
    options.manualClock = true;
    engine::Engine engine(options);
    auto* camera = engine::GameObject::Create("camera")->AddComponent<engine::Camera>();
    auto* blur = camera->GetGameObject().AddComponent<Tessel::RapidBlurEffectUtlis>();
    blur->SetShader(std::make_shared<engine::Shader>(std::string(engine::kBlurShaderName)));
    blur->DownSampleNum = 2;
    blur->BlurIterations = 2;
    engine::CanvasDrawing::Current().SetDrawsFrames(false);

    engine::RenderTexture source("frame", 1080, 1920);
    for (int y = 0; y < 1920; ++y) {
        for (int x = 0; x < 1080; ++x) {
            // Smooth ramps in red and blue with a hard 24-pixel checkerboard in green, so the blur
            // meets both gradients and edges. At x 540, y 0 the pixel is red 127, green 0, blue 0;
            // at x 24, y 0 green is 255.
            source.SetPixel(x, y,
                            {static_cast<std::uint8_t>(x * 255 / 1080),
                             static_cast<std::uint8_t>(((x / 24 + y / 24) % 2) * 255),
                             static_cast<std::uint8_t>(y * 255 / 1920), 255});
        }
    }
    // Both textures are made once before the loop, so creating and filling them is not timed.
    engine::RenderTexture destination("shown", 1080, 1920);
    for (auto _ : state) {
        blur->OnRenderedImage(source, destination);
        benchmark::DoNotOptimize(destination.Pixels().data());
    }
    // One item is one blurred frame, so the rate reads as frames per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BlurOfAPortraitFrame)->Unit(benchmark::kMillisecond);

}  // namespace
