// The sample game of demo/ on the whole start-up road, as `make demo` runs it but on free ports:
// packed by the real tools, served by the development server, played by the real `tessel`, with
// the pictures `make demo` takes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/texture2d.h"
#include "engine/render/png_file.h"
#include "frame/build_settings.h"
#include "tests/app/demo_build.h"
#include "tests/app/frame_probes.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/devserver/game_server.h"
#include "tools/devserver/web_server.h"

namespace {

namespace fs = std::filesystem;

// The first screen at 1280 x 720 (demo/Lua/Logic/Screen.lua): the backdrop over the screen, a
// 640 x 480 card in the middle with the banner along its top, the logo and the accent stripe.
void ExpectFirstScreen(const engine::Texture2D& frame) {
    const std::string label = "the first screen";
    tessel_test::ExpectProbes(
        frame,
        {
            {"the card's margin above the stripe", 900, 140, {245, 240, 227, 255}},
            {"the card's margin left of the banner", 330, 590, {245, 240, 227, 255}},
            {"the card's left edge, inside", 320, 360, {245, 240, 227, 255}},
            {"the logo's middle", 384, 181, {230, 120, 40, 255}},
            {"the accent stripe", 700, 172, {61, 128, 204, 255}},
        },
        label);
    // The pictures: sun and sea of the banner, the backdrop's night sky and hills to the frame's
    // left edge. Their grain varies a few levels, so they are judged by their hues.
    struct Hue {
        const char* what;
        int x, y;
        bool (*holds)(engine::Color32);
    };
    for (const Hue& hue : {
             Hue{"the banner's sun", 640, 386,
                 [](engine::Color32 c) { return c.r > 240 && c.g > 220 && c.b > 180; }},
             Hue{"the banner's sea", 440, 250,
                 [](engine::Color32 c) { return c.b > c.r + 50 && c.b > c.g + 25; }},
             Hue{"the backdrop's sky", 1000, 650,
                 [](engine::Color32 c) { return c.b > c.r + 25 && c.b > c.g + 25 && c.r < 40; }},
             Hue{"the backdrop's sky at the left edge", 0, 690,
                 [](engine::Color32 c) { return c.b > c.r + 25 && c.b > c.g + 25 && c.r < 40; }},
             Hue{"the backdrop's hills at the left edge", 0, 30,
                 [](engine::Color32 c) { return c.r > 8 && c.r < 45 && c.g < 50 && c.b < 60; }},
         }) {
        engine::Color32 seen = frame.GetPixel(hue.x, hue.y);
        EXPECT_TRUE(hue.holds(seen))
            << label << ": " << hue.what << " at " << hue.x << "," << hue.y << " is " << int(seen.r)
            << "," << int(seen.g) << "," << int(seen.b);
    }
}

TEST(Demo, FirstStartExtractsUpdatesTwiceToVersionThreeAndPlaysOnline) {
    tessel_test::UpdateBuild update(3);
    tessel_test::TempDir data, pictures;
    const fs::path demo = TESSEL_DEMO_DIR;

    devserver::GameServerOptions gameOptions;
    gameOptions.keys = devserver::KeySchedule::FromSettings(
        Tessel::BuildSettings::LoadFile((demo / "Resources/settings.txt").string()));
    gameOptions.port = 0;
    gameOptions.record = true;
    gameOptions.log = [](const std::string&) {};
    devserver::GameServer game(std::move(gameOptions));

    // The demo's three versions, built the way scripts/demo builds them.
    tessel_test::CopyDemo(update.Source(1), {"Resources", "Assets", "Lua"});
    tessel_test::PackDemoTexts(update.Source(1));
    ASSERT_FALSE(HasFatalFailure());
    for (int version : {2, 3}) {
        fs::copy(update.Source(version - 1), update.Source(version), fs::copy_options::recursive);
        fs::copy(demo / ("v" + std::to_string(version)), update.Source(version),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    update.PackAll();
    ASSERT_FALSE(HasFatalFailure());
    update.WriteRelease(update.Web().WebUrl("/apk/demo.apk"));

    // The operator file points the phone at this test's servers instead of the fixed ports.
    data.Write("framework/diyInfo.txt",
               "RES_URL=" + update.Web().WebUrl("/") +
                   "\nTCP_IP=127.0.0.1\nTCP_PORT=" + std::to_string(game.Port()) + "\n");

    const std::string extracting = pictures.File("extracting.png");
    const std::string updating = pictures.File("updating.png");
    const std::string firstScreen = pictures.File("first-screen.png");
    auto run = tessel_test::RunProcess({TESSEL_BINARY,
                                        "run",
                                        "--package",
                                        update.Package(),
                                        "--data",
                                        data.Path(),
                                        "--platform",
                                        "android",
                                        "--dialog",
                                        "confirm",
                                        "--seconds",
                                        "90",
                                        "--screenshot-on",
                                        "UpdateBar:part-filled",
                                        extracting,
                                        "--screenshot-on",
                                        "UpdateBarDownload:part-filled",
                                        updating,
                                        "--screenshot-on",
                                        "loading-closed",
                                        firstScreen});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[game] build 3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Version 3 is here"), std::string::npos) << run.out;
    for (const char* line :
         {"[game] backdrop: a 512x288 texture", "[game] banner: a 480x270 texture",
          "[game] logo: a 16x16 texture", "[game] first screen shown", "[game] all done"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    EXPECT_EQ(data.Read("framework/version.txt").substr(0, 2), "3\n");
    // Extraction removed the operator file after it was read.
    EXPECT_FALSE(data.Exists("framework/diyInfo.txt"));

    // The extraction's first bar is one file of the package's; the download's, when the second
    // archive starts, the first archive's tenth of a megabyte of the two.
    auto extraction = engine::ReadPngFile(extracting);
    const double extracted = tessel_test::LoadingBarFill(*extraction);
    EXPECT_GT(extracted, 0.05);
    EXPECT_LT(extracted, 0.95);
    tessel_test::ExpectLoadingPictures(*extraction, "the extraction");
    auto download = engine::ReadPngFile(updating);
    const double downloaded = tessel_test::LoadingBarFill(*download);
    EXPECT_GT(downloaded, 0.05);
    EXPECT_LT(downloaded, 0.95);
    tessel_test::ExpectLoadingPictures(*download, "the download");
    ExpectFirstScreen(*engine::ReadPngFile(firstScreen));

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
