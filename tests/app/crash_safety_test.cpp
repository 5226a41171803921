// A phone may die at any moment of the start-up road. The real `tessel` is killed with SIGKILL
// in the middle of the first-run extraction and in the middle of unpacking an update, started
// again, and must end with a data folder that is exactly the newest build.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/demo_build.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/devserver/web_server.h"
#include "util/util.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ListedPaths(const std::string& fileList) {
    std::vector<std::string> paths;
    std::istringstream lines(fileList);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            paths.push_back(line.substr(0, line.find('|')));
        }
    }
    return paths;
}

// A game whose resources take a moment to copy and to unpack: version 1 has `kChunks` asset
// folders of incompressible bytes, version 2 changes every one of them and adds as many.
class CrashSafety : public ::testing::Test {
  protected:
    static constexpr int kChunks = 160;
    static constexpr size_t kChunkBytes = 48 * 1024;

    void SetUp() override {
        const tessel_test::TempDir& work = m_update.Work();
        std::mt19937 bytes(7);
        auto chunk = [&] {
            std::string data(kChunkBytes, '\0');
            for (char& c : data) {
                c = static_cast<char>(bytes());
            }
            return data;
        };
        for (int version : {1, 2}) {
            const std::string source = "source/v" + std::to_string(version) + "/";
            tessel_test::CopyDemo(m_update.Source(version), {"Resources"});
            // The application stays at resource version 1; the update brings 2.
            work.Write(source + "Lua/Main.lua", "function Main() end\n");
            work.Write(source + "Lua/Logic/Game.lua",
                       "Game = {}\n"
                       "function Game.OnInitOK()\n"
                       "    print('[crash-test] scripts of version ' ..\n"
                       "          DefaultPackConfig.getIns():GetCurResVersion())\n"
                       "    Application.Quit(0)\n"
                       "end\n");
            work.Write(source + "Lua/Logic/Network.lua",
                       "Network = {}\nfunction Network.Start() end\n"
                       "function Network.OnSocket() end\n");
            work.Write(source + "Lua/Manager/PlatformManager.lua", "PlatformManager = {}\n");
            const int chunks = version == 1 ? kChunks : 2 * kChunks;
            for (int i = 0; i < chunks; ++i) {
                char folder[32];
                std::snprintf(folder, sizeof folder, "Chunk%03d", i);
                work.Write(source + "Assets/Data/" + folder + "/blob.bytes", chunk());
            }
        }
        for (int version : {1, 2}) {
            tessel_test::PackDemoTexts(m_update.Source(version));
        }
        if (HasFatalFailure()) {
            return;
        }
        m_update.PackAll();
        if (HasFatalFailure()) {
            return;
        }
        m_update.WriteRelease("");
    }

    fs::path DataFolder() const { return fs::path(m_data.Path()) / "framework"; }

    // The operator file that sends the client to the test's web side; read at start, deleted by
    // an extraction, so it is put back before every start.
    void PointAtTestServer() const {
        m_data.Write("framework/diyInfo.txt", "RES_URL=" + m_update.Web().WebUrl("/") + "\n");
    }

    std::vector<std::string> RunArguments() const {
        return {TESSEL_BINARY, "run",        "--package", m_update.Package(), "--data",
                m_data.Path(), "--platform", m_platform,  "--seconds",        "60"};
    }

    // Starts the shell and kills it once `path` (relative to the data folder) exists.
    void KillWhenPresent(const std::string& path) {
        PointAtTestServer();
        tessel_test::BackgroundProcess shell(RunArguments(), m_update.Work().File("killed.log"));
        const fs::path marker = DataFolder() / path;
        // The same bound as the run's own --seconds: a road that never gets there fails below.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(marker) && shell.Running() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(fs::exists(marker)) << path << " never appeared:\n"
                                        << m_update.Work().Read("killed.log");
        EXPECT_EQ(shell.Kill(), 128 + SIGKILL) << "the run ended by itself before the kill";
        if (m_data.Exists("framework/version.txt") &&
            m_data.Read("framework/version.txt").starts_with("2")) {
            ++m_lateKills;
        }
    }

    // Starts the shell again and lets it run to the scripts; then the data folder must be build 2.
    void RunToTheEndAndCheck() {
        PointAtTestServer();
        auto run = tessel_test::RunProcess(RunArguments());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        ASSERT_NE(run.out.find("[crash-test] scripts of version 2"), std::string::npos)
            << run.out << run.err;

        EXPECT_EQ(m_data.Read("framework/version.txt").substr(0, 1), "2");
        const std::string fileList = m_data.Read("framework/files.txt");
        EXPECT_EQ(fileList, m_update.Work().Read("build-v2/StreamingAssets/files.txt"));
        std::istringstream lines(fileList);
        int checked = 0;
        for (std::string line; std::getline(lines, line);) {
            const size_t bar = line.find('|');
            ASSERT_NE(bar, std::string::npos) << line;
            const std::string path = (DataFolder() / line.substr(0, bar)).string();
            ASSERT_TRUE(fs::exists(path)) << path;
            EXPECT_EQ(Tessel::Util::md5file(path), line.substr(bar + 1)) << path;
            ++checked;
        }
        EXPECT_GT(checked, 2 * kChunks);
    }

    tessel_test::UpdateBuild m_update;
    tessel_test::TempDir m_data;
    std::string m_platform;
    int m_lateKills = 0;
};

TEST_F(CrashSafety, KilledDuringExtractionOrUnpackTheNextStartRepairsTheDataFolder) {
    const std::vector<std::string> packaged =
        ListedPaths(m_update.Work().Read("package/StreamingAssets/files.txt"));
    std::vector<std::string> added;  // what only the update brings, so only the unpacking writes
    for (const std::string& path :
         ListedPaths(m_update.Work().Read("build-v2/StreamingAssets/files.txt"))) {
        if (std::find(packaged.begin(), packaged.end(), path) == packaged.end()) {
            added.push_back(path);
        }
    }
    ASSERT_GE(added.size(), static_cast<size_t>(kChunks));

    constexpr unsigned kSeed = 20240611;
    std::mt19937 random(kSeed);
    auto pick = [&](const std::vector<std::string>& paths) {
        // Never the last fifth: the kill should land while work is left.
        std::uniform_int_distribution<size_t> index(0, paths.size() * 4 / 5);
        return paths[index(random)];
    };
    // The phone copies through the platform bridge, the desktop by itself; both unpack alike.
    struct Point {
        const char* platform;
        const char* phase;
        std::string marker;
    };
    std::vector<Point> points;
    for (const char* platform : {"android", "linux"}) {
        for (int i = 0; i < 2; ++i) {
            points.push_back({platform, "extraction", pick(packaged)});
            points.push_back({platform, "unpack", pick(added)});
        }
    }
    for (const Point& point : points) {
        SCOPED_TRACE(std::string("seed ") + std::to_string(kSeed) + ", " + point.platform +
                     ", killed during " + point.phase + " once " + point.marker + " was written");
        m_platform = point.platform;
        fs::remove_all(m_data.Path());
        fs::create_directories(m_data.Path());
        KillWhenPresent(point.marker);
        if (HasFatalFailure()) {
            return;
        }
        RunToTheEndAndCheck();
        if (HasFatalFailure()) {
            return;
        }
    }
    // Not a failure: on a busy machine a kill may land just after the version was stored.
    if (m_lateKills > 0) {
        std::cout << m_lateKills << " of " << points.size()
                  << " kills came after the update was complete\n";
    }
}

}  // namespace
