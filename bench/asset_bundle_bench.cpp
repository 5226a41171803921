/*
 * Times opening a bundle, loading one large asset and loading a thousand small ones, with a plain
 * read of the whole file as the measure to compare with. The bundles are built on first use by
 * function-local statics, in one temporary folder, so the benchmarks can run alone or in any
 * order. Their contents come from fixed seeds. Each benchmark asks for its bundle before its timed
 * loop, which keeps the building out of the figures.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/texture2d.h"
#include "engine/core/text_asset.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr size_t kLargeBlobs = 4;
constexpr size_t kLargeBlobSize = 16u << 20;  // 4 x 16 MiB: a 64 MiB bundle
constexpr int kSmallAssets = 1000;

// Built on the first call and kept until the program exits, so the bundle files stay in place for
// all the benchmarks.
tessel_test::TempDir& Temp() {
    static tessel_test::TempDir folder;
    return folder;
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    // Fills whole 8-byte words only; a shorter tail keeps its zeros. A size of 67 gets 64 random
    // bytes and 3 zeros. Random bytes hardly compress, so the sizes asked for are close to what
    // has to be stored and read.
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

const std::string& LargeBundle() {
    // The lambda runs once, on the first call; later calls return the stored path without touching
    // the file.
    static const std::string path = [] {
        engine::AssetBundleWriter writer("large.assetpack");
        for (size_t i = 0; i < kLargeBlobs; ++i) {
            writer.AddText("blob" + std::to_string(i), RandomBytes(kLargeBlobSize, i));
        }
        std::string file = Temp().File("large.assetpack");
        writer.WriteFile(file);
        return file;
    }();
    return path;
}

std::string SmallName(int i) {
    return "asset_" + std::to_string(i);
}

const std::string& SmallBundle(bool png) {
    static const std::string texts = [] {
        engine::AssetBundleWriter writer("small_texts.assetpack");
        for (int i = 0; i < kSmallAssets; ++i) {
            // The length depends on the index: asset 200 gets 64 + 200 % 192 = 72 bytes.
            writer.AddText(SmallName(i), RandomBytes(64 + static_cast<size_t>(i % 192), i));
        }
        std::string file = Temp().File("small_texts.assetpack");
        writer.WriteFile(file);
        return file;
    }();
    // Both small bundles are written on the first call, whichever of them is asked for.
    static const std::string images = [] {
        engine::AssetBundleWriter writer("small_images.assetpack");
        engine::Texture2D icon("icon", 16, 16);
        for (int i = 0; i < kSmallAssets; ++i) {
            // The changed pixel walks the 16x16 grid row by row and starts over after 256 images:
            // image 300 sets x 12, y 2, with green 300 - 256 = 44.
            icon.SetPixel(i % 16, (i / 16) % 16, {255, static_cast<uint8_t>(i), 0, 255});
            writer.AddTexture(SmallName(i), icon);
        }
        std::string file = Temp().File("small_images.assetpack");
        writer.WriteFile(file);
        return file;
    }();
    return png ? images : texts;
}

// Reads the whole file into `bytes`, which is sized once and reused: the fastest whole read,
// without the cost of fresh memory, is the yardstick.
void ReadWholeFile(const std::string& path, std::string& bytes) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    bytes.resize(std::filesystem::file_size(path));
    size_t done = 0;
    while (done < bytes.size()) {
        // A read may return fewer bytes than asked for, so the loop goes on from where it stopped.
        // Zero means the file ended before its expected size; going on would loop forever, so it
        // counts as a failure like a negative result.
        ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got <= 0) {
            ::close(descriptor);
            throw std::runtime_error("cannot read " + path);
        }
        done += static_cast<size_t>(got);
    }
    ::close(descriptor);
}

// The yardstick: what reading the whole 64 MiB file costs (from the page cache).
void BM_ReadWhole64MiBFile(benchmark::State& state) {
    const std::string& path = LargeBundle();
    std::string bytes;
    // An untimed read first, so the buffer has its size and the file is in the page cache when the
    // loop starts.
    ReadWholeFile(path, bytes);
    for (auto _ : state) {
        ReadWholeFile(path, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadWhole64MiBFile)->Unit(benchmark::kMicrosecond);

// Opening reads only the header and the index; `open_to_read` is the cost of an open as a
// share of reading the whole file, measured side by side.
void BM_Open64MiBBundle(benchmark::State& state) {
    const std::string& path = LargeBundle();
    using Clock = std::chrono::steady_clock;
    // The opens are summed on a separate clock because the ratio needs their time alone: the
    // Contains call below falls in the benchmark's own time but not in this sum.
    Clock::duration opening{};
    for (auto _ : state) {
        auto start = Clock::now();
        auto bundle = engine::AssetBundle::LoadFromFile(path);
        opening += Clock::now() - start;
        benchmark::DoNotOptimize(bundle->Contains("blob0"));
        state.PauseTiming();
        // Unloaded with the timer paused, so the cost of closing does not count as opening.
        bundle->Unload(true);
        state.ResumeTiming();
    }
    Clock::duration reading{};
    constexpr int kReads = 5;
    std::string bytes;
    ReadWholeFile(path, bytes);
    for (int i = 0; i < kReads; ++i) {
        auto start = Clock::now();
        ReadWholeFile(path, bytes);
        benchmark::DoNotOptimize(bytes.data());
        reading += Clock::now() - start;
    }
    // Both figures are means for one operation: opens of 50 microseconds against reads of 10
    // milliseconds give 0.005.
    double openSeconds =
        std::chrono::duration<double>(opening).count() / static_cast<double>(state.iterations());
    double readSeconds = std::chrono::duration<double>(reading).count() / kReads;
    state.counters["open_to_read"] = openSeconds / readSeconds;
}
BENCHMARK(BM_Open64MiBBundle)->Unit(benchmark::kMicrosecond);

// Loading one large blob, for comparison with the open.
void BM_Load16MiBAsset(benchmark::State& state) {
    auto bundle = engine::AssetBundle::LoadFromFile(LargeBundle());
    for (auto _ : state) {
        auto blob = bundle->LoadAsset<engine::TextAsset>("blob1");
        benchmark::DoNotOptimize(blob->Bytes().data());
        state.PauseTiming();
        // Unloading and opening again gives each timed load a freshly opened bundle, with nothing
        // loaded from it before. Both steps are paused out of the time.
        bundle->Unload(true);
        bundle = engine::AssetBundle::LoadFromFile(LargeBundle());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kLargeBlobSize));
}
BENCHMARK(BM_Load16MiBAsset)->Unit(benchmark::kMicrosecond);

// Opening a bundle of 1,000 small assets and loading each by name (arg 0: texts of 64 to 255
// bytes; arg 1: 16x16 PNG textures, decoded).
void BM_Load1000SmallAssets(benchmark::State& state) {
    bool png = state.range(0) == 1;
    const std::string& path = SmallBundle(png);
    // The names are made ahead of the loop, so building strings is not timed.
    std::vector<std::string> names;
    for (int i = 0; i < kSmallAssets; ++i) {
        names.push_back(SmallName(i));
    }
    for (auto _ : state) {
        auto bundle = engine::AssetBundle::LoadFromFile(path);
        for (const auto& name : names) {
            // Asked for as the base type Object, so one loop serves both the texts and the
            // textures.
            benchmark::DoNotOptimize(bundle->LoadAsset<engine::Object>(name));
        }
        // Unlike in the open benchmark, unloading is part of the measured time here.
        bundle->Unload(true);
    }
    // An item is one asset, so the rate reads as assets per second, with the open and the unload
    // spread over them.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSmallAssets);
    state.SetLabel(png ? "png 16x16" : "text");
}
BENCHMARK(BM_Load1000SmallAssets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
