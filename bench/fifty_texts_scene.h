// The frame the text benchmarks draw: fifty text components of a score list over a phone-sized
// canvas on the manual clock, each optionally dressed by the benchmark (effects on its object).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace bench_support {

struct FiftyTextsScene {
    std::unique_ptr<engine::Engine> engine;
    std::vector<engine::Text*> texts;

    explicit FiftyTextsScene(const std::function<void(engine::Text&)>& dress = {}) {
        engine::EngineOptions options;
        options.manualClock = true;
        options.application.screenWidth = 1080;
        options.application.screenHeight = 1920;
        engine = std::make_unique<engine::Engine>(options);
        auto* canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        for (int i = 0; i < 50; ++i) {
            engine::GameObject* object = engine::GameObject::Create("text", canvas->GetTransform());
            auto* rect = object->AddComponent<engine::RectTransform>();
            rect->SetAnchors({0, 0}, {0, 0});
            rect->SetPivot({0, 0});
            rect->SetAnchoredPosition({20.0f + (i % 2) * 530.0f, 20.0f + (i / 2) * 76.0f});
            rect->SetSizeDelta({510, 70});
            auto* text = object->AddComponent<engine::Text>();
            text->SetFontSize(22);
            text->SetColor({1, 1, 1, 1});
            text->SetText("Player " + std::to_string(i) + " <b>scored</b> <color=yellow>" +
                          std::to_string(i * 37) + "</color> 分数");
            if (dress) {
                dress(*text);
            }
            texts.push_back(text);
        }
        Step();
    }

    // Every text shows a new score of the frame: each rebuilds its mesh.
    void ChangeTexts(int frame, const std::string& suffix = {}) {
        for (size_t i = 0; i < texts.size(); ++i) {
            texts[i]->SetText("Player " + std::to_string(i) + " <b>scored</b> " +
                              std::to_string(frame % 1000) + suffix);
        }
    }
    void Step() { engine->Step(1.0 / 30); }
};

}  // namespace bench_support
