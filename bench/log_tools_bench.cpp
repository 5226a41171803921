// The caller's cost of a log line: format it and queue it, while the writer thread writes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "util/log_tools.h"

namespace {

using Tessel::LogTools;

constexpr int kCalls = 100'000;

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            m_path = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

void BM_LogInfoCalls(benchmark::State& state) {
    ScratchFolder folder;
    if (folder.Path().empty()) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    // The engine log's default sink would print every line; the writer still calls the sink.
    auto previous = engine::Debug::SetSink([](engine::LogType, std::string_view) {});
    engine::ApplicationSettings settings;
    settings.persistentDataPath = folder.Path();
    engine::Application::Configure(settings);
    LogTools::Reopen();

    const std::string message = "player 10086 entered scene 12 with 3 companions";
    double totalNs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            LogTools::LogInfo(message);
        }
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(elapsed.count());
        totalNs += elapsed.count() * 1e9;
        // Let the writer catch up so each round starts from an empty queue.
        LogTools::Flush();
    }
    state.counters["ns_per_call"] =
        benchmark::Counter(totalNs / kCalls, benchmark::Counter::kAvgIterations);
    state.counters["calls"] = kCalls;

    LogTools::Writer()->Release();
    engine::Debug::SetSink(std::move(previous));
}
BENCHMARK(BM_LogInfoCalls)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
