// The sample game of demo/ on the whole start-up road, as `make demo` runs it but on free ports:
// packed by the real tools, served by the development server, played by the real `tessel`.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/build_settings.h"
#include "tests/app/demo_build.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/devserver/game_server.h"
#include "tools/devserver/web_server.h"

namespace {

namespace fs = std::filesystem;

TEST(Demo, FirstStartExtractsUpdatesToVersionTwoAndPlaysOnline) {
    tessel_test::TwoVersionBuild update;
    tessel_test::TempDir data;
    const fs::path demo = TESSEL_DEMO_DIR;

    devserver::GameServerOptions gameOptions;
    gameOptions.keys = devserver::KeySchedule::FromSettings(
        Tessel::BuildSettings::LoadFile((demo / "Resources/settings.txt").string()));
    gameOptions.port = 0;
    gameOptions.record = true;
    gameOptions.log = [](const std::string&) {};
    devserver::GameServer game(std::move(gameOptions));

    // The demo's two versions, built the way scripts/demo builds them.
    tessel_test::CopyDemo(update.Source(1), {"Resources", "Assets", "Lua"});
    tessel_test::PackDemoTexts(update.Source(1));
    ASSERT_FALSE(HasFatalFailure());
    fs::copy(update.Source(1), update.Source(2), fs::copy_options::recursive);
    fs::copy(demo / "v2", update.Source(2),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    update.PackAll();
    ASSERT_FALSE(HasFatalFailure());
    update.WriteRelease(update.Web().WebUrl("/apk/demo.apk"));

    // The operator file points the phone at this test's servers instead of the fixed ports.
    data.Write("framework/diyInfo.txt",
               "RES_URL=" + update.Web().WebUrl("/") +
                   "\nTCP_IP=127.0.0.1\nTCP_PORT=" + std::to_string(game.Port()) + "\n");

    auto run = tessel_test::RunProcess({TESSEL_BINARY, "run", "--package", update.Package(),
                                        "--data", data.Path(), "--platform", "android", "--dialog",
                                        "confirm", "--seconds", "90"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[game] build 2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Version 2 is here"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[game] logo: a 16x16 texture"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[game] all done"), std::string::npos) << run.out;
    EXPECT_EQ(data.Read("framework/version.txt").substr(0, 2), "2\n");
    // Extraction removed the operator file after it was read.
    EXPECT_FALSE(data.Exists("framework/diyInfo.txt"));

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
