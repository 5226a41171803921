// Frames that draw fifty text components, each with a gradient and letter spacing on it: with
// their texts unchanged, with every text changing each frame (the modifiers run at every
// rebuild), and with new ideographs in every text each frame (FreeType renders them). The plain
// fifty-text frames of text_bench.cpp are the comparison. Glyphs come from the fallback fonts
// found on this machine.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/fifty_texts_scene.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "ui/text_gradient.h"
#include "ui/text_spacing.h"

namespace {

using namespace engine;

// Code points of the basic plane as UTF-8.
std::string EncodeUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// The fifty texts, each with a warm gradient and 1.5 units of letter spacing.
bench_support::FiftyTextsScene EffectTextScene() {
    return bench_support::FiftyTextsScene([](Text& text) {
        auto* gradient = text.GetGameObject().AddComponent<Tessel::TextGradient>();
        gradient->topColor = {255, 230, 120, 255};
        gradient->bottomColor = {200, 80, 20, 255};
        text.GetGameObject().AddComponent<Tessel::TextSpacing>()->_textSpacing = 1.5f;
    });
}

void BM_FrameFiftyEffectTextsUnchanged(benchmark::State& state) {
    bench_support::FiftyTextsScene scene = EffectTextScene();
    for (auto _ : state) {
        scene.Step();
    }
}
BENCHMARK(BM_FrameFiftyEffectTextsUnchanged)->Unit(benchmark::kMillisecond);

void BM_FrameFiftyEffectTextsChanging(benchmark::State& state) {
    bench_support::FiftyTextsScene scene = EffectTextScene();
    int frame = 0;
    for (auto _ : state) {
        scene.ChangeTexts(++frame);
        scene.Step();
    }
}
BENCHMARK(BM_FrameFiftyEffectTextsChanging)->Unit(benchmark::kMillisecond);

// Every text gets four CJK ideographs not drawn before in this process each frame, as a chat or
// a list of player names brings them: FreeType renders each of them and the atlas packs them
// (and grows now and then). The iterations are fixed so that the ideographs never repeat.
void BM_FrameFiftyEffectTextsColdGlyphs(benchmark::State& state) {
    bench_support::FiftyTextsScene scene = EffectTextScene();
    char32_t next = U'\u4e00';
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < scene.texts.size(); ++i) {
            std::u32string fresh;
            for (int k = 0; k < 4; ++k) {
                fresh += next++;
            }
            scene.texts[i]->SetText("Player " + std::to_string(i) + " <b>scored</b> " +
                                    std::to_string(frame % 1000) + " " + EncodeUtf8(fresh));
        }
        scene.Step();
    }
}
// 100 frames of 200 ideographs stay inside U+4E00..U+9FFF.
BENCHMARK(BM_FrameFiftyEffectTextsColdGlyphs)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
