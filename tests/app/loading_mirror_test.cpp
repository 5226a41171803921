/*
 * Drives the sample game's loading panel by messages and frame steps and compares what the mirror
 * prints into a string stream. A test starts a mirror, sends messages, steps the engine and then
 * takes the output; taking it empties the stream, so an expectation covers just the frames since
 * the previous one. The mirror runs in plain mode, in terminal mode or with an answer that presses
 * dialog buttons, and the manager's state and the quit request confirm what a press did. A last
 * test covers the parsing of the matching command-line option.
 */
#include "app/loading_mirror.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/options.h"
#include "engine/assets/object_template.h"
#include "engine/assets/packaged_assets.h"
#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "frame/default_i18n_config.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "frame/noti_const.h"
#include "tests/app/demo_build.h"
#include "tests/app/loading_panel_fixture.h"

namespace {

using namespace Tessel;
using Tessel::app::DialogAnswer;
using Pair = std::vector<float>;

// The demo's panel with its loading manager, mirrored into a string.
class Mirror : public tessel_test::LoadingPanelTest {
  protected:
    // The numbers are text ids of the language table the base class writes; the expected outputs
    // below contain these words, so a change here changes them too.
    Mirror()
        : LoadingPanelTest({{6, "Notice"},
                            {7, "The update failed."},
                            {13, "Retry"},
                            {14, "Quit"},
                            {15, "Restart"},
                            {16, "Downloading"}}) {}

    // A mirror left from an earlier call is destroyed by the assignment, before the new one is
    // attached.
    void StartMirror(bool terminal, DialogAnswer answer) {
        m_mirror = std::make_unique<app::LoadingMirror>(m_out, terminal, answer);
        m_mirror->Attach(GetEngine());
    }
    // What was printed since the last call.
    std::string Printed() {
        std::string text = m_out.str();
        m_out.str("");
        return text;
    }

    // Declared before the mirror that writes into it, so it is destroyed after it.
    std::ostringstream m_out;
    std::unique_ptr<app::LoadingMirror> m_mirror;
};

TEST_F(Mirror, PlainLinesOnlyWhenATextChanges) {
    StartMirror(false, DialogAnswer::Wait);
    Step();
    EXPECT_EQ(Printed(), "");  // nothing to show yet
    // 3 of 12 is 25%, and a quarter of the bar's 20 cells is 5.
    Send(NotiConst::UPDATE_BAR, Pair{3, 12});
    Step();
    EXPECT_EQ(Printed(), "[#####---------------]  25%  3/12\n");
    Step();
    Step();
    EXPECT_EQ(Printed(), "");
    // 12.5 of 50 is again 25%, so only the texts differ; both messages arrive before the next
    // frame and make one line together.
    Send(NotiConst::UPDATE_BARDOWNLOAD, Pair{12.5f, 50});
    Send(NotiConst::UPDATE_HOTFIX_MESSAGE, std::string("fix 2"));
    Step();
    EXPECT_EQ(Printed(), "[#####---------------]  25%  Downloading  12.5mb/50mb  fix 2\n");

    // The fill animation moves only the bar: no new line in a log.
    Send(NotiConst::UPDATE_BAR, Pair{1, 1});
    Step();
    EXPECT_EQ(Printed(), "[####################]  100%  Downloading  1/1  fix 2\n");
    Send(NotiConst::UPDATE_BAR, Pair{1, 1});
    for (int i = 0; i < 6; ++i) {
        Step();
    }
    EXPECT_EQ(Printed(), "");

    // A hidden panel shows nothing; once back its changes show.
    m_manager->Show(false);
    // Sent while the panel is hidden: nothing is printed now, but the value is kept, so the line
    // after showing the panel again reads 2/4.
    Send(NotiConst::UPDATE_BAR, Pair{2, 4});
    Step();
    EXPECT_EQ(Printed(), "");
    m_manager->Show(true);
    Step();
    EXPECT_EQ(Printed(), "[##########----------]  50%  Downloading  2/4  fix 2\n");

    // With the panel gone a further message has nothing to change, and plain mode prints no
    // closing line either.
    m_manager->DestroyLoadingGO();
    Send(NotiConst::UPDATE_BAR, Pair{3, 4});
    Step();
    Step();
    EXPECT_EQ(Printed(), "");
}

// The carriage return goes back to the start of the line and ESC [K erases from the cursor to its
// end, so a shorter text leaves nothing of a longer one behind. No newline comes until a dialog
// has to be printed or the panel goes.
TEST_F(Mirror, ATerminalGetsOneLineRedrawnInPlace) {
    StartMirror(true, DialogAnswer::Wait);
    Send(NotiConst::UPDATE_BAR, Pair{1, 4});
    Step();
    Send(NotiConst::UPDATE_BAR, Pair{2, 4});
    Step();
    EXPECT_EQ(Printed(),
              "\r[#####---------------]  25%  1/4\x1b[K\r[##########----------]  50%  2/4\x1b[K");
    Send(NotiConst::UPDATE_BAR, Pair{1, 1});
    Send(NotiConst::UPDATE_BAR, Pair{1, 1});  // now the fill plays: the bar is redrawn
    // Both layers of the bar are set back to half, which leaves the animation room to move: from
    // 10 cells the next two frames show 14 and then 18 of 20, four more with each frame.
    for (const char* bar : {"schedule/SdRate/SdBottom", "schedule/SdRate/SdTop"}) {
        m_manager->GetPanelObject()
            ->GetTransform()
            .Find(bar)
            ->GetComponent<engine::Image>()
            ->SetFillAmount(0.5f);
    }
    Step();
    EXPECT_NE(Printed().find("\r[##############------]  100%  1/1\x1b[K"), std::string::npos);

    // A dialog ends the line, is printed, and the line comes back below it.
    Send(NotiConst::UPDATE_UPDATEFAIL);
    Step();
    EXPECT_EQ(Printed(),
              "\ndialog: Notice\n  The update failed.\n  [Retry] [Quit]\n"
              "\r[##################--]  100%  1/1\x1b[K");
    // Destroying the panel ends the open line with one newline, and the frame after that adds no
    // second one.
    m_manager->DestroyLoadingGO();
    Step();
    EXPECT_EQ(Printed(), "\n");
    Step();
    EXPECT_EQ(Printed(), "");
}

TEST_F(Mirror, AnswersPressTheButtonAFrameAfterTheDialogAppears) {
    StartMirror(false, DialogAnswer::Cancel);
    // The first frame only prints the dialog and the second one presses, which is why the quit
    // request is checked on both sides of the second step.
    Send(NotiConst::UPDATE_UPDATEFAIL);
    Step();
    EXPECT_EQ(Printed(), "dialog: Notice\n  The update failed.\n  [Retry] [Quit]\n");
    EXPECT_FALSE(engine::Application::IsQuitRequested());
    Step();
    EXPECT_EQ(Printed(), "dialog: pressing [Quit]\n");
    EXPECT_TRUE(engine::Application::IsQuitRequested());
    Step();
    EXPECT_EQ(Printed(), "");  // pressed once

    // The restart dialog has no cancel button to press.
    Send(NotiConst::APP_RESTART);
    // The output of both frames is taken at once: the dialog, with text 16 as its message, and the
    // answer that cannot be carried out.
    Step();
    Step();
    EXPECT_EQ(Printed(),
              "dialog: Notice\n  Downloading\n  [Restart]\n"
              "dialog: no cancel button to press; waiting\n");
}

TEST_F(Mirror, ConfirmClosesTheDialogAndWaitLeavesIt) {
    StartMirror(false, DialogAnswer::Confirm);
    Send(NotiConst::UPDATE_UPDATEFAIL);
    // Three frames cover printing the dialog, pressing Retry and reporting that it has closed.
    Step();
    Step();
    Step();
    EXPECT_EQ(Printed(),
              "dialog: Notice\n  The update failed.\n  [Retry] [Quit]\n"
              "dialog: pressing [Retry]\ndialog closed\n");
    EXPECT_FALSE(m_manager->ReadDisplay()->dialogShown);

    // The confirming mirror goes first; the dialog opened next has to stay open, and that mirror
    // would press Retry in it.
    m_mirror.reset();
    StartMirror(false, DialogAnswer::Wait);
    Send(NotiConst::UPDATE_UPDATEFAIL);
    // Thirty frames are far more than the two after which an answer would have been pressed.
    for (int i = 0; i < 30; ++i) {
        Step();
    }
    EXPECT_TRUE(m_manager->ReadDisplay()->dialogShown);
    EXPECT_FALSE(engine::Application::IsQuitRequested());
    EXPECT_EQ(Printed(), "dialog: Notice\n  The update failed.\n  [Retry] [Quit]\n");
}

TEST(MirrorOptions, DialogAnswerIsParsedAndDocumented) {
    EXPECT_EQ(app::ParseOptions({}).dialog, DialogAnswer::Wait);
    // A leading command word such as run does not disturb the option.
    EXPECT_EQ(app::ParseOptions({"run", "--dialog", "confirm"}).dialog, DialogAnswer::Confirm);
    EXPECT_EQ(app::ParseOptions({"--dialog", "cancel"}).dialog, DialogAnswer::Cancel);
    EXPECT_EQ(app::ParseOptions({"--dialog", "wait"}).dialog, DialogAnswer::Wait);
    try {
        app::ParseOptions({"--dialog", "yes"});
        // Reached only if the bad value was accepted, since the parser has to throw.
        ADD_FAILURE() << "accepted --dialog yes";
    } catch (const engine::ArgumentError& error) {
        EXPECT_NE(std::string(error.what()).find("confirm, cancel or wait, not 'yes'"),
                  std::string::npos);
    }
    EXPECT_NE(app::Usage().find("--dialog ANSWER"), std::string::npos);
}

}  // namespace
