// A phone may die at any moment of the start-up road. The real `tessel` is killed with SIGKILL
// in the middle of the first-run extraction and in the middle of unpacking an update, started
// again, and must end with a data folder that is exactly the newest build.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/devserver/web_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A program running in the background, its output going to a file, that the test kills.
class BackgroundProcess {
  public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& logFile) {
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int spawned = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
        }
    }
    ~BackgroundProcess() {
        if (m_pid > 0) {
            Kill();
        }
    }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Whether it is still running (it has not exited by itself).
    bool Running() {
        int status = 0;
        pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
        }
        return m_pid > 0;
    }
    // SIGKILL and reap; returns the exit status as the process runner reports it.
    int Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
        }
        return m_status;
    }

  private:
    pid_t m_pid = -1;
    int m_status = -1;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The lower-case hex MD5 of a file's bytes, as files.txt lists it.
std::string Md5Hex(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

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

void Pack(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TESSEL_PACK_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto run = tessel_test::RunProcess(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

// A game whose resources take a moment to copy and to unpack: version 1 has `kChunks` asset
// folders of incompressible bytes, version 2 changes every one of them and adds as many.
class CrashSafety : public ::testing::Test {
  protected:
    static constexpr int kChunks = 160;
    static constexpr size_t kChunkBytes = 48 * 1024;

    void SetUp() override {
        const fs::path root = m_work.Path();
        std::mt19937 bytes(7);
        auto chunk = [&] {
            std::string data(kChunkBytes, '\0');
            for (char& c : data) {
                c = static_cast<char>(bytes());
            }
            return data;
        };
        for (const char* version : {"v1", "v2"}) {
            const fs::path source = root / "source" / version;
            fs::create_directories(source);
            fs::copy(fs::path(TESSEL_DEMO_DIR) / "Resources", source / "Resources",
                     fs::copy_options::recursive);
            // The application stays at resource version 1; the update brings 2.
            WriteFile(source / "Lua/Main.lua", "function Main() end\n");
            WriteFile(source / "Lua/Logic/Game.lua",
                      "Game = {}\n"
                      "function Game.OnInitOK()\n"
                      "    print('[crash-test] scripts of version ' ..\n"
                      "          DefaultPackConfig.getIns():GetCurResVersion())\n"
                      "    Application.Quit(0)\n"
                      "end\n");
            WriteFile(source / "Lua/Logic/Network.lua",
                      "Network = {}\nfunction Network.Start() end\n"
                      "function Network.OnSocket() end\n");
            WriteFile(source / "Lua/Manager/PlatformManager.lua", "PlatformManager = {}\n");
            const int chunks = std::string_view(version) == "v1" ? kChunks : 2 * kChunks;
            for (int i = 0; i < chunks; ++i) {
                char folder[32];
                std::snprintf(folder, sizeof folder, "Chunk%03d", i);
                WriteFile(source / "Assets/Data" / folder / "blob.bytes", chunk());
            }
        }
        for (const char* version : {"v1", "v2"}) {
            Pack({"texts", "--out",
                  (root / "source" / version / "Resources/Default/Config/languageDefault.bytes")
                      .string(),
                  std::string(TESSEL_DEMO_DIR) + "/texts.json"});
        }
        m_package = (root / "package").string();
        m_build = (root / "build-v2").string();
        m_archive = (root / "dist/res_2.zip").string();
        fs::create_directories(root / "dist");
        devserver::WebServerOptions options;
        options.webPort = 0;
        options.reportPort = 0;
        options.releaseFile = (root / "release.json").string();
        options.archiveFolder = (root / "dist").string();
        options.log = [](const std::string&) {};
        m_web = std::make_unique<devserver::WebServer>(std::move(options));
        Pack({"all", "--source", (root / "source/v1").string(), "--out", m_package});
        Pack({"all", "--source", (root / "source/v2").string(), "--out", m_build});
        Pack({"update", "--old", m_package, "--new", m_build, "--settings",
              (root / "source/v1/Resources/settings.txt").string(), "--url", m_web->WebUrl("/res/"),
              "--version", "2", "--out", m_archive});
        if (HasFatalFailure()) {
            return;
        }

        WriteFile(root / "release.json",
                  R"({"appVersion": "1.0.0", "appUrl": "", "archives": ["dist/res_2.zip.json"]})");
    }

    fs::path DataFolder() const { return fs::path(m_data.Path()) / "framework"; }

    // The operator file that sends the client to the test's web side; read at start, deleted by
    // an extraction, so it is put back before every start.
    void PointAtTestServer() const {
        WriteFile(DataFolder() / "diyInfo.txt", "RES_URL=" + m_web->WebUrl("/") + "\n");
    }

    std::vector<std::string> RunArguments() const {
        return {TESSEL_BINARY, "run",        "--package", m_package,   "--data",
                m_data.Path(), "--platform", m_platform,  "--seconds", "60"};
    }

    // Starts the shell and kills it once `path` (relative to the data folder) exists.
    void KillWhenPresent(const std::string& path) {
        PointAtTestServer();
        BackgroundProcess shell(RunArguments(), m_work.File("killed.log"));
        const fs::path marker = DataFolder() / path;
        // The same bound as the run's own --seconds: a road that never gets there fails below.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(marker) && shell.Running() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(fs::exists(marker)) << path << " never appeared:\n"
                                        << ReadFile(m_work.File("killed.log"));
        EXPECT_EQ(shell.Kill(), 128 + SIGKILL) << "the run ended by itself before the kill";
        if (ReadFile(DataFolder() / "version.txt").starts_with("2")) {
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

        EXPECT_EQ(ReadFile(DataFolder() / "version.txt").substr(0, 1), "2");
        const std::string fileList = ReadFile(DataFolder() / "files.txt");
        EXPECT_EQ(fileList, ReadFile(fs::path(m_build) / "StreamingAssets/files.txt"));
        std::istringstream lines(fileList);
        int checked = 0;
        for (std::string line; std::getline(lines, line);) {
            const size_t bar = line.find('|');
            ASSERT_NE(bar, std::string::npos) << line;
            const std::string path = (DataFolder() / line.substr(0, bar)).string();
            ASSERT_TRUE(fs::exists(path)) << path;
            EXPECT_EQ(Md5Hex(path), line.substr(bar + 1)) << path;
            ++checked;
        }
        EXPECT_GT(checked, 2 * kChunks);
    }

    tessel_test::TempDir m_work;
    tessel_test::TempDir m_data;
    std::unique_ptr<devserver::WebServer> m_web;
    std::string m_package, m_build, m_archive;
    std::string m_platform;
    int m_lateKills = 0;
};

TEST_F(CrashSafety, KilledDuringExtractionOrUnpackTheNextStartRepairsTheDataFolder) {
    const std::vector<std::string> packaged =
        ListedPaths(ReadFile(fs::path(m_package) / "StreamingAssets/files.txt"));
    std::vector<std::string> added;  // what only the update brings, so only the unpacking writes
    for (const std::string& path :
         ListedPaths(ReadFile(fs::path(m_build) / "StreamingAssets/files.txt"))) {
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
