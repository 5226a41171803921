// Archive unpacking, DES deciphering and file digests against the command-line tools on the
// same bytes. Each
// benchmark runs both sides in every iteration and reports their throughputs and the ratio
// ours / tool (above 1: faster than the tool). The tools are timed end to end as processes
// (start-up, reading and writing their files included), which is what a caller would pay.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/core/application.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "util/encrypt_utils.h"
#include "util/patch_zip.h"
#include "util/util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Shared by the package settings, zip and unzip: the three must agree or the archive does not
// open.
constexpr const char* kPassword = "PtYgjmUh@Bel31iEl2hpChYgCfrL1sp";
// Key and IV are 8 bytes each, the DES block and key size, so their hex forms for openssl have 16
// digits.
constexpr const char* kDesKey = "Key!2024";
constexpr const char* kDesIv = "Vec-1357";

// Bytes that deflate to about a third, like game data: words from a small vocabulary mixed
// with noise.
std::string GameLikeBytes(size_t size, uint32_t seed) {
    static const char* words[] = {"sprite", "atlas", "\"id\":", "level", "0.5", "{", "}", "\n"};
    std::string bytes;
    bytes.reserve(size);
    uint32_t state = seed;
    while (bytes.size() < size) {
        // Unsigned arithmetic wraps, so a seed yields the same bytes in each run. The top four
        // bits choose the branch: 11 values of 16 append a word, the other 5 a single noise byte.
        state = state * 1103515245u + 12345u;
        if ((state >> 28) < 11) {
            bytes += words[(state >> 16) % 8];
        } else {
            bytes += static_cast<char>(state >> 8);
        }
    }
    // The last word may run past the end by up to five characters, so the surplus is cut.
    bytes.resize(size);
    return bytes;
}

void Write(const std::string& path, std::string_view content) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a tool opens it.
    std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

// Throws on a non-zero exit code, so a tool that fails early is not reported as a fast one.
void Run(const std::vector<std::string>& argv) {
    auto result = tessel_test::RunProcess(argv);
    if (result.exitCode != 0) {
        throw std::runtime_error(argv[0] + " failed: " + result.err);
    }
}

// Times `ours` and `tool` alternately and reports both throughputs over `bytes` and their ratio.
void Compare(benchmark::State& state, double bytes, const std::function<void()>& ours,
             const std::function<void()>& tool) {
    double oursSeconds = 0;
    double toolSeconds = 0;
    // Taking turns within one iteration lets a slow spell of the machine fall on both sides rather
    // than on one.
    for (auto _ : state) {
        auto start = Clock::now();
        ours();
        auto middle = Clock::now();
        tool();
        auto end = Clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        toolSeconds += std::chrono::duration<double>(end - middle).count();
    }
    double runs = static_cast<double>(state.iterations());
    double mib = bytes / (1024.0 * 1024.0);
    // Throughput is over the summed time: 4 MiB in 10 runs that took 0.5 s together is 80 MiB/s.
    // If the tool took 1 s for the same runs, the ratio is 2.
    state.counters["ours_MiB/s"] = mib * runs / oursSeconds;
    state.counters["tool_MiB/s"] = mib * runs / toolSeconds;
    state.counters["ratio"] = toolSeconds / oursSeconds;
}

void BM_DESDecrypt_vs_openssl(benchmark::State& state) {
    tessel_test::TempDir dir;
    std::string plainText = GameLikeBytes(4 << 20, 1);
    std::vector<uint8_t> plain(plainText.begin(), plainText.end());
    // Sealed once, outside the timing, and both sides decipher these same bytes: ours from memory,
    // openssl from the file.
    std::vector<uint8_t> sealed = Tessel::EncryptUtils::DESEncrypt(plain, kDesKey, kDesIv);
    Write(dir.File("sealed"),
          std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size()));
    // OpenSSL 3 keeps single DES in its legacy provider. Naming a provider stops the default one
    // from loading by itself, so both are named. The -K and -iv options take hex.
    const std::vector<std::string> openssl = {"openssl",   "enc",
                                              "-d",        "-des-cbc",
                                              "-provider", "legacy",
                                              "-provider", "default",
                                              "-K",        Tessel::Util::Hex(kDesKey),
                                              "-iv",       Tessel::Util::Hex(kDesIv),
                                              "-in",       dir.File("sealed"),
                                              "-out",      dir.File("opened")};
    Compare(
        state, static_cast<double>(sealed.size()),
        [&] {
            auto opened = Tessel::EncryptUtils::DESDecrypt(sealed, kDesKey, kDesIv);
            benchmark::DoNotOptimize(opened.data());
        },
        [&] { Run(openssl); });
}
// Wall-clock time, because the tool works in a child process whose CPU time is not this process's
// own.
BENCHMARK(BM_DESDecrypt_vs_openssl)->Unit(benchmark::kMillisecond)->UseRealTime();

// An archive made by Info-ZIP with the archive password, and the package settings that hold it.
class UpdateArchive {
  public:
    // Writes the settings with the password and configures the application with them first, then
    // lets makeFiles fill a source folder and zips it. makeFiles must put its files under res, the
    // only folder that is archived.
    explicit UpdateArchive(const std::function<void(const tessel_test::TempDir&)>& makeFiles) {
        m_dir.Write("package/Resources/settings.txt",
                    std::string("archive_password=") + kPassword + "\n");
        engine::ApplicationSettings settings;
        settings.packagePath = m_dir.File("package");
        settings.persistentDataPath = m_dir.File("persistent");
        engine::Application::Configure(settings);
        tessel_test::TempDir source;
        makeFiles(source);
        // Adds up the sizes before compression, so the throughputs are in unpacked bytes and do
        // not depend on how well the data deflates.
        for (const auto& item : fs::recursive_directory_iterator(source.Path())) {
            if (item.is_regular_file()) {
                m_bytes += static_cast<double>(item.file_size());
            }
        }
        // Run from the source folder, so that the entries are stored under the relative path res
        // and not under a temporary one.
        auto made = tessel_test::RunProcess({"zip", "-q", "-r", "-P", kPassword, Archive(), "res"},
                                            source.Path());
        if (made.exitCode != 0) {
            throw std::runtime_error("zip failed: " + made.err);
        }
    }

    std::string Archive() const { return m_dir.File("update.zip"); }
    double Bytes() const { return m_bytes; }

    void Compare(benchmark::State& state) const {
        std::string link = m_dir.File("link.zip");
        ::Compare(
            state, m_bytes,
            [&] {
                // PatchZip deletes what it unpacked: it gets a fresh name for the same file.
                fs::create_hard_link(Archive(), link);
                // Creating a hard link fails when its name exists, so the next iteration relies on
                // this call having removed the link. The archive itself stays, since its own name
                // still refers to the data.
                Tessel::PatchZip::decompress(link, m_dir.File("ours"));
            },
            [&] {
                // With -o unzip overwrites the files of the previous iteration; without it, it
                // would stop to ask.
                Run({"unzip", "-q", "-o", "-P", kPassword, Archive(), "-d", m_dir.File("theirs")});
            });
        state.counters["archive_MiB"] = static_cast<double>(fs::file_size(Archive())) / (1 << 20);
    }

  private:
    tessel_test::TempDir m_dir;
    double m_bytes = 0;
};

void BM_PatchZip_500SmallFiles_vs_unzip(benchmark::State& state) {
    UpdateArchive archive([](const tessel_test::TempDir& source) {
        // Twenty folders of 25 files, with sizes from 1,000 to 6,999 bytes: file 200 has 1000 +
        // 7400 % 6000 = 2,400. The cost per file weighs heavily here.
        for (int i = 0; i < 500; ++i) {
            std::string name =
                "res/folder" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".bytes";
            source.Write(name, GameLikeBytes(1000 + (i * 37) % 6000, static_cast<uint32_t>(i)));
        }
    });
    archive.Compare(state);
}
BENCHMARK(BM_PatchZip_500SmallFiles_vs_unzip)->Unit(benchmark::kMillisecond)->UseRealTime();

// A single large entry, so inflating and writing outweigh the cost per file that the small-file
// benchmark brings out.
void BM_PatchZip_64MiBFile_vs_unzip(benchmark::State& state) {
    UpdateArchive archive([](const tessel_test::TempDir& source) {
        source.Write("res/big.assetpack", GameLikeBytes(64 << 20, 7));
    });
    archive.Compare(state);
}
BENCHMARK(BM_PatchZip_64MiBFile_vs_unzip)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides read the same file from disk, so reading is part of the cost on either side, with the
// start of a process added for the tool.
void BM_md5file_64MiB_vs_md5sum(benchmark::State& state) {
    tessel_test::TempDir dir;
    std::string bytes = GameLikeBytes(64 << 20, 11);
    Write(dir.File("big.assetpack"), bytes);
    Compare(
        state, static_cast<double>(bytes.size()),
        [&] { benchmark::DoNotOptimize(Tessel::Util::md5file(dir.File("big.assetpack"))); },
        [&] {
            Run({"md5sum", dir.File("big.assetpack")});
        });
}
BENCHMARK(BM_md5file_64MiB_vs_md5sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
