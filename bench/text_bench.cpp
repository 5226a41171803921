// The text layer: the mesh of a long rich text, and frames that draw fifty text components, with
// their texts unchanged and with every one changing each frame. Glyphs come from the fallback
// fonts found on this machine.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/font.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/text_generator.h"

namespace {

using namespace engine;

// About 2,000 code points of text with markup: words, bold, colour, size and quad tags, CJK.
std::string RichText2000() {
    const std::string piece =
        "The <b>quick</b> brown <color=#c04020>fox</color> jumps <size=30>over</size> the "
        "<i>lazy</i> dog <quad name=smile size=24 width=1 /> 敏捷的狐狸跳过了懒狗。\n";
    std::string text;
    while (DecodeUtf8(text).size() + DecodeUtf8(piece).size() <= 2000) {
        text += piece;
    }
    return text;
}

TextGenerationSettings Settings() {
    TextGenerationSettings settings;
    settings.fontSize = 24;
    settings.extents = {1000, 100000};
    return settings;
}

// Laying out again with glyphs already in the atlas (the usual case: the text changed).
void BM_RichTextMesh2000(benchmark::State& state) {
    std::string text = RichText2000();
    TextGenerationSettings settings = Settings();
    TextGenerator generator;
    generator.Populate(text, settings);
    for (auto _ : state) {
        // A different width each time defeats the generator's memo of the last layout.
        settings.extents.x = settings.extents.x == 1000 ? 999 : 1000;
        generator.Populate(text, settings);
        benchmark::DoNotOptimize(generator.Vertices().data());
    }
    state.counters["quads"] = static_cast<double>(generator.LaidOutCount());
}
BENCHMARK(BM_RichTextMesh2000)->Unit(benchmark::kMicrosecond);

// The first layout in a fresh atlas: every glyph rendered by FreeType and packed.
void BM_RichTextMesh2000ColdAtlas(benchmark::State& state) {
    std::string text = RichText2000();
    for (auto _ : state) {
        GlyphAtlas atlas;
        TextGenerator generator(atlas);
        generator.Populate(text, Settings());
        benchmark::DoNotOptimize(generator.Vertices().data());
    }
}
BENCHMARK(BM_RichTextMesh2000ColdAtlas)->Unit(benchmark::kMillisecond);

struct TextScene {
    std::unique_ptr<Engine> engine;
    std::vector<Text*> texts;

    TextScene() {
        EngineOptions options;
        options.manualClock = true;
        options.application.screenWidth = 1080;
        options.application.screenHeight = 1920;
        engine = std::make_unique<Engine>(options);
        auto* canvas = GameObject::Create("Canvas")->AddComponent<Canvas>();
        for (int i = 0; i < 50; ++i) {
            GameObject* object = GameObject::Create("text", canvas->GetTransform());
            auto* rect = object->AddComponent<RectTransform>();
            rect->SetAnchors({0, 0}, {0, 0});
            rect->SetPivot({0, 0});
            rect->SetAnchoredPosition({20.0f + (i % 2) * 530.0f, 20.0f + (i / 2) * 76.0f});
            rect->SetSizeDelta({510, 70});
            auto* text = object->AddComponent<Text>();
            text->SetFontSize(22);
            text->SetColor({1, 1, 1, 1});
            text->SetText("Player " + std::to_string(i) + " <b>scored</b> <color=yellow>" +
                          std::to_string(i * 37) + "</color> 分数");
            texts.push_back(text);
        }
        engine->Step(1.0 / 30);
    }
};

void BM_FrameFiftyTextsUnchanged(benchmark::State& state) {
    TextScene scene;
    for (auto _ : state) {
        scene.engine->Step(1.0 / 30);
    }
}
BENCHMARK(BM_FrameFiftyTextsUnchanged)->Unit(benchmark::kMillisecond);

void BM_FrameFiftyTextsChanging(benchmark::State& state) {
    TextScene scene;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < scene.texts.size(); ++i) {
            scene.texts[i]->SetText("Player " + std::to_string(i) + " <b>scored</b> " +
                                    std::to_string(frame % 1000));
        }
        scene.engine->Step(1.0 / 30);
    }
}
BENCHMARK(BM_FrameFiftyTextsChanging)->Unit(benchmark::kMillisecond);

}  // namespace
