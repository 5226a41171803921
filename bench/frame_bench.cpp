// The message bus and the frame loop: the costs every frame of the game pays.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "frame/facade.h"

namespace {

using namespace Tessel;

// Taking the message's address stands in for real work, so the loop times the route to a command
// and not the command.
struct NullCommand : ControllerCommand {
    void Execute(IMessage& message) override { benchmark::DoNotOptimize(&message); }
};

struct CountingView : IView {
    int received = 0;
    void OnMessage(IMessage&) override { ++received; }
};

void BM_SendMessageToCommand(benchmark::State& state) {
    // Reset runs before Instance, so the reference is taken from the facade as it stands after the
    // reset.
    AppFacade::Reset();
    auto& facade = AppFacade::Instance();
    facade.RegisterCommand("DispatchMessage", CommandOf<NullCommand>());
    for (auto _ : state) {
        facade.SendMessageCommand("DispatchMessage", 42);
    }
    AppFacade::Reset();
}
BENCHMARK(BM_SendMessageToCommand);

void BM_SendMessageToTenViews(benchmark::State& state) {
    AppFacade::Reset();
    auto& facade = AppFacade::Instance();
    // Sized once and never grown, so the ten views keep their addresses while registered; the
    // closing Reset runs before the vector is destroyed.
    std::vector<CountingView> views(10);
    const std::vector<std::string> names{"UpdateBar", "UpdateMessage"};
    for (auto& view : views) {
        Controller::Instance().RegisterViewCommand(view, names);
    }
    for (auto _ : state) {
        // The two-float vector is built inside the loop, so its allocation counts towards every
        // send.
        facade.SendMessageCommand("UpdateBar", std::vector<float>{1, 2});
    }
    benchmark::DoNotOptimize(views.front().received);
    AppFacade::Reset();
}
BENCHMARK(BM_SendMessageToTenViews);

struct Idle : engine::Behaviour {
    void Update() override {}
};

void BM_IdleFrameOfThousandBehaviours(benchmark::State& state) {
    engine::EngineOptions options;
    options.manualClock = true;
    engine::Engine engine(options);
    for (int i = 0; i < 1000; ++i) {
        engine::GameObject::Create("idle")->AddComponent<Idle>();
    }
    // One untimed step keeps the first frame of the thousand new behaviours out of the
    // measurement.
    engine.Step(1.0 / 30);
    for (auto _ : state) {
        engine.Step(1.0 / 30);
    }
    state.counters["behaviours"] = 1000;
}
BENCHMARK(BM_IdleFrameOfThousandBehaviours);

}  // namespace
