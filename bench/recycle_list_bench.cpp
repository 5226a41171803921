// A recycling list scrolled for 600 frames on the manual clock: the cost per frame should not
// depend on the item count, and no cell should be made after the first screenful.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/assets/object_template.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/recycle/cell_pool.h"
#include "engine/recycle/recycling_list.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace {

using namespace engine;

constexpr int kFrames = 600;
// 600 frames of this length are 10 seconds of engine time.
constexpr double kFrame = 1.0 / 60.0;

constexpr const char* kRow = R"({"root": {"name": "Row", "components": [
    {"type": "RectTransform", "settings": {"sizeDelta": [1080, 120]}}, {"type": "Image"}],
  "children": [{"name": "Icon", "components": [
    {"type": "RectTransform", "settings": {"sizeDelta": [100, 100]}}, {"type": "Image"}]}]}})";

void BM_ScrollRecyclingList(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    EngineOptions options;
    options.manualClock = true;
    options.application.screenWidth = 1080;
    options.application.screenHeight = 1920;
    auto engine = std::make_unique<Engine>(options);
    // The pools are global and outlive one run of this function, which the library calls
    // repeatedly. Clearing them keeps cells and creation counts of an earlier engine out of this
    // run.
    CellPools::Global().Clear();
    CellPools::Global().CreatePool("Row", ObjectTemplate::FromJson("Row", kRow), {1, {}});

    auto* canvas = GameObject::Create("Canvas")->AddComponent<Canvas>();
    GameObject* view = GameObject::Create("List", canvas->GetTransform());
    auto* viewRect = view->AddComponent<RectTransform>();
    viewRect->SetSizeDelta({1080, 1920});
    auto* list = view->AddComponent<VerticalRecyclingList>();
    GameObject* content = GameObject::Create("Content", view->GetTransform());
    auto* contentRect = content->AddComponent<RectTransform>();
    contentRect->SetSizeDelta({1080, 0});
    list->SetContent(contentRect);
    list->SetSpacing(10);
    list->SetCellTemplateName("Row");
    list->SetTotalCount(items);
    // Coasting at a steady 40 pixels a frame, whatever the position.
    list->SetMovement(ScrollMovement::Unrestricted);
    // A rate of 1 means no slowing down, so all the frames scroll the same distance.
    list->SetDecelerationRate(1);

    CellPool& pool = *CellPools::Global().Find("Row");
    double createdLater = 0;
    double visible = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Half way down, so the long list works at its large offsets.
        list->RefillCells(items / 2);
        size_t firstScreen = pool.CreatedCount();
        // 2400 per second is 40 per frame, or 24000 over 600 frames. A row takes 120 + 10, so
        // about 185 rows pass, and even the 1000-item list, started at item 500, does not reach an
        // end.
        list->SetVelocity({0, 2400});
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) {
            engine->Step(kFrame);
        }
        state.PauseTiming();
        // This adds up over all iterations, so a single cell made late in any of them shows as a
        // nonzero counter.
        createdLater += static_cast<double>(pool.CreatedCount() - firstScreen);
        visible = list->CellCount();
        state.ResumeTiming();
    }
    state.counters["cellsCreatedAfterFirstScreen"] = createdLater;
    state.counters["cellsCreated"] = static_cast<double>(pool.CreatedCount());
    state.counters["cellsInView"] = visible;
    // The flags multiply 600 by the iterations, divide by the time and invert, which gives the
    // time per frame.
    state.counters["perFrame"] = benchmark::Counter(
        kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // This must follow the last use of pool, which refers to an entry of the global pools, and it
    // runs while the engine still exists.
    CellPools::Global().Clear();
}
BENCHMARK(BM_ScrollRecyclingList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
