// The text layer: the mesh of a long rich text, and frames that draw fifty text components, with
// their texts unchanged and with every one changing each frame. Glyphs come from the fallback
// fonts found on this machine.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/fifty_texts_scene.h"
#include "engine/assets/font.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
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

void BM_FrameFiftyTextsUnchanged(benchmark::State& state) {
    bench_support::FiftyTextsScene scene;
    for (auto _ : state) {
        scene.Step();
    }
}
BENCHMARK(BM_FrameFiftyTextsUnchanged)->Unit(benchmark::kMillisecond);

void BM_FrameFiftyTextsChanging(benchmark::State& state) {
    bench_support::FiftyTextsScene scene;
    int frame = 0;
    for (auto _ : state) {
        scene.ChangeTexts(++frame);
        scene.Step();
    }
}
BENCHMARK(BM_FrameFiftyTextsChanging)->Unit(benchmark::kMillisecond);

}  // namespace
