// The sample game of demo/ on the whole start-up road, as `make demo` runs it but on free ports:
// packed by the real tools, served by the development server, played by the real `tessel`.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/build_settings.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/devserver/game_server.h"
#include "tools/devserver/web_server.h"

namespace {

namespace fs = std::filesystem;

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

void Pack(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TESSEL_PACK_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto run = tessel_test::RunProcess(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

TEST(Demo, FirstStartExtractsUpdatesToVersionTwoAndPlaysOnline) {
    tessel_test::TempDir work;
    tessel_test::TempDir data;
    const fs::path root = work.Path();
    const fs::path demo = TESSEL_DEMO_DIR;
    const fs::path settings = demo / "Resources/settings.txt";

    devserver::GameServerOptions gameOptions;
    gameOptions.keys =
        devserver::KeySchedule::FromSettings(Tessel::BuildSettings::LoadFile(settings.string()));
    gameOptions.port = 0;
    gameOptions.record = true;
    gameOptions.log = [](const std::string&) {};
    devserver::GameServer game(std::move(gameOptions));
    devserver::WebServerOptions webOptions;
    webOptions.webPort = 0;
    webOptions.reportPort = 0;
    webOptions.releaseFile = (root / "release.json").string();
    webOptions.archiveFolder = (root / "dist").string();
    webOptions.log = [](const std::string&) {};
    devserver::WebServer web(std::move(webOptions));

    // The demo's two versions, built the way scripts/demo builds them.
    fs::create_directories(root / "v1");
    for (const char* part : {"Resources", "Assets", "Lua"}) {
        fs::copy(demo / part, root / "v1" / part, fs::copy_options::recursive);
    }
    Pack({"texts", "--out", (root / "v1/Resources/Default/Config/languageDefault.bytes").string(),
          (demo / "texts.json").string()});
    fs::copy(root / "v1", root / "v2", fs::copy_options::recursive);
    fs::copy(demo / "v2", root / "v2",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(root / "dist");
    const std::string package = (root / "package").string();
    Pack({"all", "--source", (root / "v1").string(), "--out", package});
    Pack({"all", "--source", (root / "v2").string(), "--out", (root / "build-v2").string()});
    Pack({"update", "--old", package, "--new", (root / "build-v2").string(), "--settings",
          settings.string(), "--url", web.WebUrl("/res/"), "--version", "2", "--out",
          (root / "dist/res_2.zip").string()});
    ASSERT_FALSE(HasFatalFailure());
    WriteFile(root / "release.json", R"({"appVersion": "1.0.0", "appUrl": ")" +
                                         web.WebUrl("/apk/demo.apk") +
                                         R"(", "archives": ["dist/res_2.zip.json"]})");

    // The operator file points the phone at this test's servers instead of the fixed ports.
    WriteFile(fs::path(data.Path()) / "framework/diyInfo.txt",
              "RES_URL=" + web.WebUrl("/") +
                  "\nTCP_IP=127.0.0.1\nTCP_PORT=" + std::to_string(game.Port()) + "\n");

    auto run = tessel_test::RunProcess({TESSEL_BINARY, "run", "--package", package, "--data",
                                        data.Path(), "--platform", "android", "--dialog", "confirm",
                                        "--seconds", "90"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[game] build 2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Version 2 is here"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[game] logo: a 16x16 texture"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[game] all done"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(fs::path(data.Path()) / "framework/version.txt").substr(0, 2), "2\n");
    // Extraction removed the operator file after it was read.
    EXPECT_FALSE(fs::exists(fs::path(data.Path()) / "framework/diyInfo.txt"));

    // The game's three pings reached the game server deciphered, in order.
    auto connection = game.WaitForConnection(0, std::chrono::seconds(0));
    ASSERT_NE(connection, nullptr);
    std::vector<devserver::ClientFrame> frames = connection->Frames();
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].sequence, i);
        EXPECT_EQ(frames[i].code, 1);
        const int32_t value = static_cast<int32_t>(100 * (i + 1));
        EXPECT_EQ(frames[i].body, (std::vector<uint8_t>{0, 0, static_cast<uint8_t>(value >> 8),
                                                        static_cast<uint8_t>(value)}));
    }
}

}  // namespace
