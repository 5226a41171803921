// The rich-text widget: a 2,000-character text with 20 links and 10 inline images, rewritten
// (links, image pool, fitted height) and laid out into its mesh as a text change does, with the
// glyphs in the atlas and with every glyph new to it. Glyphs come from DejaVu Sans and the
// fallback fonts found on this machine; no resource manager runs, so no picture is loaded.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/assets/font.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text.h"
#include "ui/link_image_text.h"

namespace {

// About 2,000 code points: words, CJK, colour and bold markup, 20 anchors and 10 quad tags.
std::string LinkText2000() {
    const std::string words = "The <b>quick</b> fox jumps 敏捷的狐狸 ";
    std::string text;
    for (int k = 0; k < 30; ++k) {
        text += words;
        if (k % 3 == 2) {
            text += "<quad name=smile size=24 width=1 /> ";
        } else {
            text +=
                "<a href=item_" + std::to_string(k) + ">the item " + std::to_string(k) + "</a> ";
        }
    }
    while (engine::DecodeUtf8(text).size() < 2000) {
        text += "filler ";
    }
    return text;
}

struct WidgetScene {
    std::unique_ptr<engine::Engine> engine;
    Tessel::LinkImageText* widget = nullptr;

    WidgetScene() {
        engine::EngineOptions options;
        options.manualClock = true;
        options.application.screenWidth = 1080;
        options.application.screenHeight = 1920;
        engine = std::make_unique<engine::Engine>(options);
        auto* canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        engine::GameObject* object = engine::GameObject::Create("Chat", canvas->GetTransform());
        auto* rect = object->AddComponent<engine::RectTransform>();
        rect->SetPivot({0, 1});
        rect->SetSizeDelta({1000, 100});
        widget = object->AddComponent<Tessel::LinkImageText>();
        widget->SetFont(engine::Font::OpenFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        widget->SetFontSize(24);
    }
    // A text change: the rewrite runs as the text is set, the mesh fill as the canvas rebuilds.
    void Change(const std::string& text) {
        widget->SetText(text);
        widget->Rebuild();
    }
};

void BM_LinkTextMesh2000(benchmark::State& state) {
    WidgetScene scene;
    const std::string text = LinkText2000();
    const std::string other = text + "!";
    scene.Change(text);
    scene.Change(other);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        scene.Change(flip ? text : other);
        benchmark::DoNotOptimize(scene.widget->GetMesh().vertices.data());
    }
    state.counters["input"] = static_cast<double>(engine::DecodeUtf8(text).size());
    state.counters["quads"] = static_cast<double>(scene.widget->GetMesh().vertices.size() / 4);
    state.counters["links"] = static_cast<double>(scene.widget->HrefInfos().size());
    state.counters["images"] = static_cast<double>(scene.widget->ImagesVertexIndex().size());
}
BENCHMARK(BM_LinkTextMesh2000)->Unit(benchmark::kMillisecond);

// Only the rewrite: links, image pool and fitted height (which measures the text once).
void BM_LinkTextRewrite2000(benchmark::State& state) {
    WidgetScene scene;
    const std::string text = LinkText2000();
    const std::string other = text + "!";
    scene.Change(text);
    scene.Change(other);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        scene.widget->SetText(flip ? text : other);
    }
}
BENCHMARK(BM_LinkTextRewrite2000)->Unit(benchmark::kMillisecond);

// Every glyph new to the atlas: each run lays the text out at a pixel size not used before, so
// FreeType renders all of its glyphs (the shared atlas grows, and starts over when full, as in a
// game that shows many sizes).
void BM_LinkTextMesh2000NewGlyphs(benchmark::State& state) {
    WidgetScene scene;
    const std::string text = LinkText2000();
    int size = 12;
    for (auto _ : state) {
        scene.widget->SetFontSize(size++);
        scene.Change(text);
        benchmark::DoNotOptimize(scene.widget->GetMesh().vertices.data());
    }
}
BENCHMARK(BM_LinkTextMesh2000NewGlyphs)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
