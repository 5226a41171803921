/*
 * Runs the screenshot writer inside the test process on the sample game's loading panel, so that a
 * test decides frame by frame what happens. The wanted shots come from the command-line parser,
 * their moments from messages sent through the facade or from the panel's closing, and a shot
 * appears as a PNG file once a frame has been drawn after its moment. A test therefore sends,
 * steps and only then looks for the file. Finish gives the writer's verdict on the whole list, and
 * its complaints are collected in a string stream.
 */
#include "app/screenshot_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "engine/assets/object_template.h"
#include "engine/assets/packaged_assets.h"
#include "engine/assets/texture2d.h"
#include "engine/core/game_object.h"
#include "engine/render/png_file.h"
#include "frame/controller.h"
#include "frame/default_i18n_config.h"
#include "frame/facade.h"
#include "frame/loading_manager.h"
#include "frame/manager_name.h"
#include "frame/noti_const.h"
#include "tests/app/demo_build.h"
#include "tests/app/frame_probes.h"
#include "tests/app/loading_panel_fixture.h"

namespace {

using namespace Tessel;
using Pair = std::vector<float>;
namespace fs = std::filesystem;

// The demo's panel with its loading manager, and a writer of screenshots taken at moments of
// the loading screen.
class ShotsTest : public tessel_test::LoadingPanelTest {
  protected:
    ShotsTest() : LoadingPanelTest({{6, "Notice"}, {11, "Use mobile data?"}}) {}

    // Screenshots as the command line gives them: pairs of WHEN and a file name in m_out.
    void Start(const std::vector<std::pair<std::string, std::string>>& moments) {
        // Each pair becomes three arguments for the real parser, so a misspelt moment throws here
        // and does not turn into a shot that is silently missing.
        std::vector<std::string> arguments;
        for (const auto& [when, name] : moments) {
            arguments.insert(arguments.end(), {"--screenshot-on", when, Shot(name)});
        }
        m_writer = std::make_unique<app::ScreenshotWriter>(
            GetEngine(), app::ParseOptions(arguments).screenshots, m_errors);
    }
    std::string Shot(const std::string& name) const { return m_out.File(name); }
    bool Written(const std::string& name) const { return fs::exists(Shot(name)); }
    // Reads the file anew with each call, so a picture overwritten in the meantime would show in a
    // second look.
    std::shared_ptr<engine::Texture2D> Picture(const std::string& name) const {
        return engine::ReadPngFile(Shot(name));
    }

    // The directory and the stream are declared before the writer that uses them, so they are
    // destroyed after it.
    tessel_test::TempDir m_out;
    std::ostringstream m_errors;
    std::unique_ptr<app::ScreenshotWriter> m_writer;
};

TEST_F(ShotsTest, APartFilledShotWaitsForABarBetweenEmptyAndFullAndIsTakenOnce) {
    // The two moments wait for different things: the first needs the message and a partly filled
    // bar, the second the message alone.
    Start({{"UpdateBar:part-filled", "bar.png"}, {"UpdateBarDownload", "download.png"}});
    Step();
    // 0 of 4 leaves the bar empty and 4 of 4 fills it, so neither of these two frames may be taken
    // for the part-filled shot.
    Send(NotiConst::UPDATE_BAR, Pair{0, 4});
    Step();
    Send(NotiConst::UPDATE_BAR, Pair{4, 4});
    Step();
    Send(NotiConst::UPDATE_BARDOWNLOAD, Pair{0, 0.2f});  // an empty bar: the message is enough
    // The download message has been sent, but no frame has been drawn since, so neither file can
    // exist yet.
    EXPECT_FALSE(Written("bar.png"));
    EXPECT_FALSE(Written("download.png"));

    Send(NotiConst::UPDATE_BAR, Pair{1, 4});
    Step();
    ASSERT_TRUE(Written("bar.png"));
    EXPECT_TRUE(Written("download.png"));
    // 1 of 4 is 0.25; the allowed 0.01 is about 9 of the 954 columns that are read.
    EXPECT_NEAR(tessel_test::LoadingBarFill(*Picture("bar.png")), 0.25, 0.01);
    tessel_test::ExpectLoadingPictures(*Picture("bar.png"), "the bar's shot");

    // Later bars leave the picture as it was.
    Send(NotiConst::UPDATE_BAR, Pair{3, 4});
    Step();
    Step();
    // 3 of 4 is part-filled as well, so a second shot would show up here as 0.75 in place of 0.25.
    EXPECT_NEAR(tessel_test::LoadingBarFill(*Picture("bar.png")), 0.25, 0.01);
    EXPECT_TRUE(m_writer->Finish());
    EXPECT_EQ(m_errors.str(), "");
}

TEST_F(ShotsTest, TheClosedLoadingScreenIsShotInTheFrameAfterTheOneThatClosedIt) {
    Start({{"loading-closed", "closed.png"}});
    Step();
    Step();
    EXPECT_FALSE(Written("closed.png"));  // shown, not closed

    // The scripts close it in the middle of a frame; the panel goes at that frame's end.
    bool closeNow = true;
    GetEngine().AddFrameHook(engine::FramePhase::CanvasRebuild, [&] {
        // The exchange hands over true once and leaves false behind, so a later run of the hook
        // does not destroy the panel again.
        if (std::exchange(closeNow, false)) {
            m_manager->DestroyLoadingGO();
        }
    });
    // The panel is still there while this frame is drawn; the next frame is the first one without
    // it and the one to be written.
    Step();
    EXPECT_FALSE(Written("closed.png"));
    Step();
    ASSERT_TRUE(Written("closed.png"));
    // Opaque black at both points means that neither the panel nor its picture is drawn any more.
    tessel_test::ExpectProbes(*Picture("closed.png"),
                              {{"where the panel was", 640, 640, {0, 0, 0, 255}},
                               {"where a picture was", 350, 420, {0, 0, 0, 255}}},
                              "after the loading screen");
    EXPECT_TRUE(m_writer->Finish());
}

TEST_F(ShotsTest, MessagesAreHeardAgainAfterARestartClearedTheBus) {
    Start({{"UpdateNoWiFi", "dialog.png"}});
    Step();
    // A restart of the start-up forgets every subscription; its new loading screen subscribes,
    // and so does the writer again.
    Controller::Instance().Clear();
    // Clearing the bus dropped the manager's subscriptions too, so the test renews them by hand.
    // The writer renews its own during the step that follows, which therefore has to come before
    // the message is sent.
    m_manager->RegisterMessage(*m_manager, LoadingManager::MessageList);
    Step();
    Send(NotiConst::UPDATE_NOWIFI, 12.5f);
    Step();
    ASSERT_TRUE(Written("dialog.png"));
    tessel_test::ExpectProbes(*Picture("dialog.png"),
                              {{"the dialog", 640, 300, {242, 237, 224, 255}}}, "the dialog");
}

TEST_F(ShotsTest, FinishNamesEveryShotThatWasNotWritten) {
    // Three shots fail in three ways: never.png waits for a part-filled bar that goes straight
    // from empty (0 of 0.2) to full (0.2 of 0.2), late.png wants frame 5 of a run with 2, and
    // early.png is due in frame 1 but its folder does not exist.
    std::vector<app::Screenshot> shots =
        app::ParseOptions({"--screenshot-on", "UpdateBarDownload:part-filled", Shot("never.png"),
                           "--screenshot", Shot("late.png"), "--at-frame", "5", "--screenshot",
                           m_out.File("missing/folder/early.png"), "--at-frame", "1"})
            .screenshots;
    // Built here and not through Start, which can express moments but no frame numbers.
    m_writer = std::make_unique<app::ScreenshotWriter>(GetEngine(), shots, m_errors);
    Send(NotiConst::UPDATE_BARDOWNLOAD, Pair{0, 0.2f});
    Step();
    Send(NotiConst::UPDATE_BARDOWNLOAD, Pair{0.2f, 0.2f});
    Step();
    EXPECT_FALSE(m_writer->Finish());
    const std::string errors = m_errors.str();
    // A shot that was due but could not be written is reported as "screenshot", one whose moment
    // did not come as "no screenshot". The lines are searched for one by one, so their order is
    // free, and the reason after the first one's colon is left open.
    for (const std::string& line :
         {"tessel: screenshot " + m_out.File("missing/folder/early.png") + ": ",
          "tessel: no screenshot " + Shot("never.png") +
              ": the run ended before a frame was drawn after UpdateBarDownload:part-filled\n",
          "tessel: no screenshot " + Shot("late.png") + ": the run ended after frame 2\n"}) {
        EXPECT_NE(errors.find(line), std::string::npos) << line << "\nin\n" << errors;
    }
}

}  // namespace
