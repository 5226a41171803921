// Frames that draw fifty text components, each with a gradient and letter spacing on it: with
// their texts unchanged, with every text changing each frame (the modifiers run at every
// rebuild), and with new ideographs in every text each frame (FreeType renders them). The plain
// fifty-text frames of text_bench.cpp are the comparison. Glyphs come from the fallback fonts
// found on this machine.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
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

struct EffectTextScene {
    std::unique_ptr<Engine> engine;
    std::vector<Text*> texts;

    EffectTextScene() {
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
            text->SetText("Player " + std::to_string(i) + " <b>scored</b> <color=yellow>" +
                          std::to_string(i * 37) + "</color> 分数");
            auto* gradient = object->AddComponent<Tessel::TextGradient>();
            gradient->topColor = {255, 230, 120, 255};
            gradient->bottomColor = {200, 80, 20, 255};
            object->AddComponent<Tessel::TextSpacing>()->_textSpacing = 1.5f;
            texts.push_back(text);
        }
        engine->Step(1.0 / 30);
    }
};

void BM_FrameFiftyEffectTextsUnchanged(benchmark::State& state) {
    EffectTextScene scene;
    for (auto _ : state) {
        scene.engine->Step(1.0 / 30);
    }
}
BENCHMARK(BM_FrameFiftyEffectTextsUnchanged)->Unit(benchmark::kMillisecond);

void BM_FrameFiftyEffectTextsChanging(benchmark::State& state) {
    EffectTextScene scene;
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
BENCHMARK(BM_FrameFiftyEffectTextsChanging)->Unit(benchmark::kMillisecond);

// Every text gets four CJK ideographs not drawn before in this process each frame, as a chat or
// a list of player names brings them: FreeType renders each of them and the atlas packs them
// (and grows now and then). The iterations are fixed so that the ideographs never repeat.
void BM_FrameFiftyEffectTextsColdGlyphs(benchmark::State& state) {
    EffectTextScene scene;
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
        scene.engine->Step(1.0 / 30);
    }
}
// 100 frames of 200 ideographs stay inside U+4E00..U+9FFF.
BENCHMARK(BM_FrameFiftyEffectTextsColdGlyphs)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
