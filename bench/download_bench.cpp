// A hot update's download and unpacking: a 64 MiB password-protected archive served by nginx on
// loopback, fetched by our DownloadClient and unpacked by PatchZip, against `curl -s -o` and
// `unzip -q -o -P` of the same file from the same server. Every iteration runs both sides and
// reports their throughputs over the archive's bytes (MB: 10^6 bytes) and the ratio ours / tools
// (above 1: faster than the tools). The tools are timed end to end as processes, which is what a
// caller would pay; the download phases alone are reported too.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/application.h"
#include "engine/web/download_client.h"
#include "tests/support/nginx_server.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "util/patch_zip.h"
#include "util/zip_utils.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "PtYgjmUh@Bel31iEl2hpChYgCfrL1sp";

// Bytes that deflate does not shrink, like packed textures and audio.
std::string NoiseBytes(size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(bytes.data() + i, &state, 8);
    }
    return bytes;
}

bool OnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        std::string_view folder = rest.substr(0, rest.find(':'));
        rest.remove_prefix(std::min(rest.size(), folder.size() + 1));
        if (::access((std::string(folder) + "/" + std::string(program)).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

void Run(const std::vector<std::string>& argv) {
    auto result = tessel_test::RunProcess(argv);
    if (result.exitCode != 0) {
        throw std::runtime_error(argv[0] + " failed: " + result.err);
    }
}

// Downloads through one client and waits for the completion.
class Downloader {
  public:
    void Download(const std::string& url, const std::string& path) {
        std::unique_lock lock(m_mutex);
        m_result.reset();
        engine::DownloadRequest request;
        request.url = url;
        request.path = path;
        request.stallSeconds = 30;  // as the update road runs it
        request.resume = true;
        request.onProgress = [](std::int64_t received, std::int64_t) {
            benchmark::DoNotOptimize(received);
        };
        request.onComplete = [this](const engine::DownloadResult& result) {
            std::lock_guard done(m_mutex);
            m_result = result;
            m_done.notify_all();
        };
        m_client.Start(std::move(request));
        m_done.wait(lock, [this] { return m_result.has_value(); });
        if (!m_result->Succeeded()) {
            throw std::runtime_error("download failed: " + m_result->error);
        }
    }

  private:
    engine::DownloadClient m_client;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::optional<engine::DownloadResult> m_result;
};

void BM_Download64MiBArchive_vs_curl_unzip(benchmark::State& state) {
    for (const char* tool : {"curl", "unzip"}) {
        if (!OnPath(tool)) {
            state.SkipWithError((std::string(tool) + " is not installed").c_str());
            return;
        }
    }
    if (!tessel_test::NginxServer::Available()) {
        state.SkipWithError("nginx is not installed (Debian package nginx-light)");
        return;
    }

    tessel_test::TempDir dir;
    dir.Write("package/Resources/settings.txt",
              std::string("archive_password=") + kPassword + "\n");
    engine::ApplicationSettings settings;
    settings.packagePath = dir.File("package");
    settings.persistentDataPath = dir.File("persistent");
    engine::Application::Configure(settings);

    // 64 MiB of noise in a large bundle and some textures, 1 MiB of repetitive text.
    tessel_test::NginxServer nginx;
    {
        tessel_test::TempDir source;
        source.Write("res/big.assetpack", NoiseBytes(48 << 20, 1));
        for (int i = 0; i < 16; ++i) {
            source.Write("res/textures/t" + std::to_string(i) + ".png",
                         NoiseBytes(1 << 20, 100 + static_cast<std::uint64_t>(i)));
        }
        std::string text;
        while (text.size() < (1u << 20)) {
            text += "{\"id\":" + std::to_string(text.size() % 977) + ",\"sprite\":\"atlas\"}\n";
        }
        source.Write("res/config/levels.json", text);
        if (!Tessel::ZipUtils::Zip({source.File("res")}, nginx.Root().File("update.zip"),
                                   kPassword)) {
            state.SkipWithError("cannot write the archive");
            return;
        }
    }
    const std::string url = nginx.Url("/update.zip");
    const double bytes = static_cast<double>(fs::file_size(nginx.Root().File("update.zip")));

    Downloader ours;
    double oursSeconds = 0;
    double oursDownloadSeconds = 0;
    double toolSeconds = 0;
    double toolDownloadSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        ours.Download(url, dir.File("ours.zip"));
        auto downloaded = Clock::now();
        Tessel::PatchZip::decompress(dir.File("ours.zip"), dir.File("ours"));
        auto middle = Clock::now();
        Run({"curl", "-s", "-o", dir.File("theirs.zip"), url});
        auto fetched = Clock::now();
        Run({"unzip", "-q", "-o", "-P", kPassword, dir.File("theirs.zip"), "-d",
             dir.File("theirs")});
        auto end = Clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        oursDownloadSeconds += std::chrono::duration<double>(downloaded - start).count();
        toolSeconds += std::chrono::duration<double>(end - middle).count();
        toolDownloadSeconds += std::chrono::duration<double>(fetched - middle).count();
    }
    double runs = static_cast<double>(state.iterations());
    double mb = bytes / 1e6;
    state.counters["archive_MB"] = mb;
    state.counters["ours_MB/s"] = mb * runs / oursSeconds;
    state.counters["tools_MB/s"] = mb * runs / toolSeconds;
    state.counters["ratio"] = toolSeconds / oursSeconds;
    state.counters["ours_dl_MB/s"] = mb * runs / oursDownloadSeconds;
    state.counters["curl_MB/s"] = mb * runs / toolDownloadSeconds;
}
BENCHMARK(BM_Download64MiBArchive_vs_curl_unzip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
