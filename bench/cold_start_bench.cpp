// A player's first start: version check, extraction of a 1,000-file package of about 50 MB,
// manifest and script bundle, up to Game.OnInitOK, against what the same bytes cost the system
// tools: `cp -r` of the package's files and one `openssl enc -d` of the script bundle. Frames
// run on the manual clock as fast as they go, so the figure is the work and not the frame
// pacing; the tools are timed end to end as processes.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "frame/app_const.h"
#include "frame/boot_scene.h"
#include "frame/default_i18n_config.h"
#include "frame/default_pack_config.h"
#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/manager_name.h"
#include "frame/update_utils.h"
#include "lua/state.h"
#include "script/lua_manager.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/packer.h"
#include "util/util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
// 50,000 bytes for each of 1,000 files makes the 50 MB of data.
constexpr size_t kFileBytes = 50 * 1000;
// Written to the package source as econfig.txt and given to openssl as both key and IV, so the two
// sides open the script bundle with the same eight bytes.
constexpr const char* kKey = "k3yT3xt!";

// Noise with some structure, so the copy cannot be shortcut.
std::string FileBytes(int seed) {
    std::string bytes(kFileBytes, '\0');
    // The multiplication spreads neighbouring seeds far apart, so files with consecutive numbers
    // do not start from nearly equal states; the added 1 keeps seed 0 from starting at zero.
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

class ColdStart {
  public:
    // Builds everything both sides need, once and outside the timing. The order matters: the
    // packer fills the package from the source tree, the data files are added, and the file list
    // is written last, when all of them are in place.
    ColdStart() {
        const tessel_test::TempDir& tree = m_source;
        tree.Write("Resources/settings.txt",
                   "web_config_host=127.0.0.1\nhttp_host=127.0.0.1\ngame_server_address=127.0.0.1\n"
                   "archive_password=a-bench-password-of-31-characte\n"
                   "report_salt=benchsalt123456789abcdef\n");
        tree.Write("Resources/config.txt",
                   "CHANNEL_ID=1001\r\nAPK_VERSION=1.0.0\r\nRES_VERSION=12\r\n");
        tree.Write("Resources/econfig.txt", kKey);
        const std::vector<uint8_t> table =
            Tessel::DefaultI18nConfig::EncodeTable({{1, "{0}"}, {2, "done"}, {4, "{0}"}});
        tree.Write("Resources/Default/Config/languageDefault.bytes",
                   std::string(table.begin(), table.end()));
        tree.Write("Assets/Config/Motd/motd.txt", "hello");
        tree.Write("Lua/Main.lua", "function Main() end\n");
        // OnInitOK sets the global READY, which Ours polls to learn that the scripts have started.
        tree.Write("Lua/Logic/Game.lua", "Game = {}\nfunction Game.OnInitOK() READY = true end\n");
        tree.Write("Lua/Logic/Network.lua", "Network = {}\nfunction Network.Start() end\n");
        tree.Write("Lua/Manager/PlatformManager.lua", "PlatformManager = {}\n");
        Tessel::pack::PackAll(tree.Path(), m_package.Path());
        for (int i = 0; i < kFiles; ++i) {
            // Fifty files in each of 20 folders: file 45 goes to data/5.
            m_package.Write("StreamingAssets/data/" + std::to_string(i % 20) + "/file_" +
                                std::to_string(i) + ".bin",
                            FileBytes(i));
        }
        Tessel::pack::WriteFileList(m_package.File("StreamingAssets"));

        // The version check is answered locally with no update and no versions, so no download
        // enters the measured start.
        m_server.Get("/android.jsp", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"isUpdate":false,"vers":[]})", "application/json");
        });
        // The system picks a free port, which Ours then writes into the data folder. Listening
        // blocks, so it gets a thread of its own.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits until the server runs, so the first timed start does not race the new thread.
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~ColdStart() {
        // Stopping comes first: the listening call returns only once the server stops, and the
        // join would wait for it forever.
        m_server.stop();
        m_thread.join();
    }

    // From an empty data folder to Game.OnInitOK.
    void Ours() {
        // Emptied in each iteration; files left by the previous one would make this a later start
        // instead of a first one.
        fs::remove_all(m_data.Path());
        fs::create_directories(m_data.Path());
        engine::EngineOptions options;
        options.manualClock = true;
        options.application.packagePath = m_package.Path();
        options.application.persistentDataPath = m_data.Path();
        engine::Engine engine(options);
        Reset();
        // Written after the folder was emptied and before the boot scene is laid out, so the start
        // finds the local server's address.
        m_data.Write("framework/diyInfo.txt",
                     "RES_URL=http://127.0.0.1:" + std::to_string(m_port) + "/\n");
        Tessel::LayOutBootScene();
        auto& facade = Tessel::AppFacade::Instance();
        // A limit in real time, so a start that hangs ends in an exception and not in an endless
        // loop.
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < limit) {
            // Looked up again in each round, as the manager may not exist yet; while it is
            // missing, the step is zero too.
            auto* driver = facade.GetManager<Tessel::GameManager>(Tessel::ManagerName::Game);
            // The version check runs against real time: no game time passes until it settles,
            // so its six-second limit never fires in a fast loop.
            engine.Step(driver && driver->m_breakUpdate ? 1.0 / 30.0 : 0.0);
            auto* lua = facade.GetManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
            // The order of the tests matters: the manager, its state and an open state must be
            // there before a global can be asked for.
            if (lua && lua->GetState() && lua->GetState()->IsOpen() &&
                lua->GetState()->GetGlobal("READY")) {
                // Resets while the engine is still alive, since it is a local that is destroyed on
                // return.
                Reset();
                return;
            }
        }
        throw std::runtime_error("the scripts did not start");
    }

    void Tools() {
        // With the old copy left in place, cp -r would put the new one inside it, and openssl
        // would go on reading the first.
        fs::remove_all(m_copy.File("copy"));
        Run({"cp", "-r", m_package.File("StreamingAssets"), m_copy.File("copy")});
        // Reads the script bundle from the copy just made, so it has to follow cp.
        Run({"openssl", "enc", "-d", "-des-cbc", "-provider", "legacy", "-provider", "default",
             "-K", Tessel::Util::Hex(kKey), "-iv", Tessel::Util::Hex(kKey), "-in",
             m_copy.File("copy/lua/lua.assetpack"), "-out", m_copy.File("scripts.bundle")});
    }

  private:
    // Drops the process-wide instances, so one start does not find the state of the one before it
    // in the same process.
    static void Reset() {
        Tessel::AppFacade::Reset();
        Tessel::DefaultPackConfig::ResetInstance();
        Tessel::UpdateUtils::ResetInstance();
    }
    static void Run(const std::vector<std::string>& argv) {
        auto result = tessel_test::RunProcess(argv);
        if (result.exitCode != 0) {
            throw std::runtime_error(argv[0] + " failed: " + result.err);
        }
    }

    // One folder each for the packer's input, the finished package, the player's data and the
    // tools' output, so emptying the data or the copy leaves the package untouched.
    tessel_test::TempDir m_source;
    tessel_test::TempDir m_package;
    tessel_test::TempDir m_data;
    tessel_test::TempDir m_copy;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

void BM_ColdStart_vs_cp_and_openssl(benchmark::State& state) {
    ColdStart coldStart;
    double oursSeconds = 0;
    double toolSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        coldStart.Ours();
        const auto middle = Clock::now();
        coldStart.Tools();
        const auto end = Clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        toolSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double runs = static_cast<double>(state.iterations());
    // Means per start in milliseconds. The ratio below divides ours by the tools', so lower is
    // better: 900 ms against 600 ms is 1.5.
    state.counters["ours_ms"] = 1000 * oursSeconds / runs;
    state.counters["tools_ms"] = 1000 * toolSeconds / runs;
    // Goal: 1.5 or less.
    state.counters["ratio"] = oursSeconds / toolSeconds;
}
// A fixed count of five, as a single start is long, and wall-clock time, since the tools work in
// child processes.
BENCHMARK(BM_ColdStart_vs_cp_and_openssl)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
