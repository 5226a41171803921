/*
 * Runs the real program as a child process on a copy of the sample game and checks two of the
 * frames it saved as PNG files. The fixture prepares the package directory with changed server
 * settings; the test then starts the binary, requires exit code 0 and a printed dialog, and reads
 * the pictures back. The first picture shows the panel alone with an empty bar, the second the
 * dialog over the darkened panel. Colours are compared at fixed points, not over whole images.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/texture2d.h"
#include "engine/render/png_file.h"
#include "tests/app/demo_build.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::Color32;

// Rows count from the bottom of the frame, as in the canvas.
struct Probe {
    const char* what;
    int x, y;
    Color32 expected;
};

// A probe passes when red, green and blue are within 3 and alpha is exactly 255; the alpha of the
// expected colour is not looked at. The loop goes on after a failure, so a bad frame lists each
// wrong point.
void ExpectProbes(const engine::Texture2D& frame, const std::vector<Probe>& probes,
                  const std::string& label) {
    for (const Probe& p : probes) {
        Color32 seen = frame.GetPixel(p.x, p.y);
        bool near = std::abs(seen.r - p.expected.r) <= 3 && std::abs(seen.g - p.expected.g) <= 3 &&
                    std::abs(seen.b - p.expected.b) <= 3 && seen.a == 255;
        // The channels are cast to int because a stream would print byte-sized values as
        // characters.
        EXPECT_TRUE(near) << label << ": " << p.what << " at " << p.x << "," << p.y << " is "
                          << int(seen.r) << "," << int(seen.g) << "," << int(seen.b) << ","
                          << int(seen.a);
    }
}

// The sample game's own resources, with its servers moved to a loopback address nothing listens
// on: the version check fails at once and the update-failed dialog opens over the panel.
class DemoLoadingScreen : public ::testing::Test {
  protected:
    DemoLoadingScreen() {
        // The copy has to come first: the settings rewritten below are read from it.
        tessel_test::CopyDemo(m_package.Path(), {"Resources"});
        tessel_test::PackDemoTexts(m_package.Path());
        std::istringstream settings(m_package.Read("Resources/settings.txt"));
        std::string line, rewritten;
        while (std::getline(settings, line)) {
            // Searching backwards from position 0 matches only at the start of the line, so a key
            // is not found inside a longer one. Only values change; a key the settings do not have
            // is not added.
            if (line.rfind("web_config_host=", 0) == 0) {
                line = "web_config_host=127.0.0.2";
            } else if (line.rfind("http_host=", 0) == 0) {
                line = "http_host=127.0.0.2";
            }
            // getline drops the newline, so it is put back; the last line ends with one even if it
            // had none before.
            rewritten += line + "\n";
        }
        m_package.Write("Resources/settings.txt", rewritten);
    }

    tessel_test::TempDir m_package, m_data, m_out;
};

TEST_F(DemoLoadingScreen, DrawsThePanelAndThenTheDialogOverIt) {
    std::string first = m_out.File("first.png"), later = m_out.File("later.png");
    // The answer wait leaves the dialog open, so it is still there in the later picture. Frames
    // count from 1, which makes frame 40 the last one of this run and still one that is drawn.
    auto run =
        tessel_test::RunProcess({TESSEL_BINARY,  "run",         "--package",  m_package.Path(),
                                 "--data",       m_data.Path(), "--platform", "android",
                                 "--dialog",     "wait",        "--frames",   "40",
                                 "--screenshot", first,         "--at-frame", "1",
                                 "--screenshot", later,         "--at-frame", "40"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Stops here if no dialog was announced, instead of failing later on colours that would not
    // tell why. Both output streams are searched.
    ASSERT_NE((run.out + run.err).find("dialog: "), std::string::npos) << run.out << run.err;

    auto panel = engine::ReadPngFile(first);
    // The probes are absolute positions, so a frame of another size ends the test here.
    ASSERT_EQ(panel->Width(), 1280);
    ASSERT_EQ(panel->Height(), 720);
    ExpectProbes(*panel,
                 {
                     {"the background", 640, 640, {23, 28, 41, 255}},
                     {"the left picture's frame", 87, 420, {51, 59, 79, 255}},
                     {"the right picture's frame", 1193, 420, {51, 59, 79, 255}},
                     {"the gap between the pictures", 640, 420, {23, 28, 41, 255}},
                     {"the band below", 40, 40, {15, 18, 28, 255}},
                     {"the empty bar's track, left", 161, 100, {43, 48, 66, 255}},
                     {"the empty bar's track, middle", 640, 100, {43, 48, 66, 255}},
                     {"the empty bar's track, right", 1115, 100, {43, 48, 66, 255}},
                     {"beside the bar", 150, 100, {15, 18, 28, 255}},
                 },
                 "the first frame");
    // The pictures are drawn: the middle of each is neither the frame nor the background.
    for (int x : {350, 930}) {
        Color32 seen = panel->GetPixel(x, 420);
        // Fails only if all three channels match exactly; a picture that shares one or two of them
        // with the frame still passes.
        EXPECT_FALSE(seen.r == 51 && seen.g == 59 && seen.b == 79) << "picture at " << x;
        EXPECT_FALSE(seen.r == 23 && seen.g == 28 && seen.b == 41) << "picture at " << x;
    }

    auto dialog = engine::ReadPngFile(later);
    // The dimmed values are the panel's colours at 40%: the background's 23, 28, 41 become 9, 11,
    // 16. The dialog and its buttons are not dimmed. The probes at rows 538 and 545 enclose the
    // dialog's upper edge.
    ExpectProbes(*dialog,
                 {
                     {"the dimmed background", 640, 640, {9, 11, 16, 255}},
                     {"the dimmed band", 40, 40, {6, 7, 11, 255}},
                     {"the dimmed bar", 640, 100, {17, 19, 26, 255}},
                     {"the dialog", 640, 300, {242, 237, 224, 255}},
                     {"the dialog's top edge, inside", 640, 538, {242, 237, 224, 255}},
                     {"above the dialog", 640, 545, {9, 11, 16, 255}},
                     {"the confirm button", 505, 232, {77, 158, 102, 255}},
                     {"the cancel button", 775, 232, {184, 97, 82, 255}},
                     {"between the buttons", 640, 232, {242, 237, 224, 255}},
                 },
                 "the dialog frame");
}

}  // namespace
