/*
 * Checks screenshots from the command line to the written file. The first tests give argument
 * lists to the parser and compare the resulting list of shots, or the text of the error it throws.
 * The others write a tiny package with one panel and one texture into a temporary directory, run
 * the real program on it and either probe the PNG files or expect exit code 1 with a message. The
 * panel stands still, so positions and colours can be worked out by hand from its settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/options.h"
#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"
#include "engine/render/png_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::Color32;
using Tessel::app::ParseOptions;

// A --screenshot stays open until an --at-frame completes it; other options may stand between the
// pairs, as --frames does here.
TEST(ScreenshotOptions, PairEachFileWithTheFrameAfterIt) {
    auto options = ParseOptions({"--screenshot", "a.png", "--at-frame", "1", "--frames", "9",
                                 "--screenshot", "b.png", "--at-frame", "7"});
    ASSERT_EQ(options.screenshots.size(), 2u);
    EXPECT_EQ(options.screenshots[0].path, "a.png");
    EXPECT_EQ(options.screenshots[0].frame, 1);
    EXPECT_EQ(options.screenshots[1].path, "b.png");
    EXPECT_EQ(options.screenshots[1].frame, 7);

    // The message is searched for as a part of the error text, so a case can give just the telling
    // piece.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The third case shows that a file takes one frame: the first --at-frame completes a.png, so
    // the second has no file left to belong to. Frame 0 is refused with its own message, apart
    // from the one for a word that is no number.
    for (const Case& c :
         {Case{{"--at-frame", "3"}, "option --at-frame needs a --screenshot before it"},
          Case{{"--screenshot", "a.png"}, "option --screenshot a.png needs an --at-frame after it"},
          Case{{"--screenshot", "a.png", "--at-frame", "1", "--at-frame", "2"},
               "option --at-frame needs a --screenshot before it"},
          Case{{"--screenshot", "a.png", "--at-frame", "0"}, "counts frames from 1, not 0"},
          Case{{"--screenshot", "a.png", "--at-frame", "soon"},
               "option --at-frame needs a number, not 'soon'"}}) {
        try {
            ParseOptions(c.arguments);
            // Reached only if the parser threw nothing. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const engine::ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// Both kinds of option fill one list in the order given, so c.png from --screenshot lands between
// b.png and d.png.
TEST(ScreenshotOptions, MomentsAreAMessageAPartFilledBarOrTheLoadingScreenClosing) {
    using Tessel::app::ShotTrigger;
    // The suffix after the colon selects the trigger and is cut off the name:
    // UpdateBarDownload:part-filled becomes the trigger PartFilled with the message
    // UpdateBarDownload.
    auto options = ParseOptions({"--screenshot-on", "UpdateNoWiFi", "a.png", "--screenshot-on",
                                 "UpdateBarDownload:part-filled", "b.png", "--screenshot", "c.png",
                                 "--at-frame", "2", "--screenshot-on", "loading-closed", "d.png"});
    ASSERT_EQ(options.screenshots.size(), 4u);
    struct Expected {
        const char* path;
        ShotTrigger trigger;
        const char* message;
        long frame;
    };
    // A moment carries frame 0, and since frames count from 1 that cannot be mistaken for a real
    // frame.
    const Expected expected[] = {{"a.png", ShotTrigger::Message, "UpdateNoWiFi", 0},
                                 {"b.png", ShotTrigger::PartFilled, "UpdateBarDownload", 0},
                                 {"c.png", ShotTrigger::Frame, "", 2},
                                 {"d.png", ShotTrigger::LoadingClosed, "", 0}};
    // The ASSERT above has fixed the size of the parsed list at 4, the length of the expected
    // array, so the index stays inside both.
    for (size_t i = 0; i < options.screenshots.size(); ++i) {
        EXPECT_EQ(options.screenshots[i].path, expected[i].path);
        EXPECT_EQ(options.screenshots[i].trigger, expected[i].trigger) << expected[i].path;
        EXPECT_EQ(options.screenshots[i].message, expected[i].message);
        EXPECT_EQ(options.screenshots[i].frame, expected[i].frame);
    }

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The wording shared by the first two cases, which check it in full; the others look for the
    // quoted value or for a different error.
    const std::string named = "needs a message name, NAME:part-filled or loading-closed before ";
    // The first case has WHEN and FILE swapped: a.png is no message name, so the mix-up is
    // reported instead of a file called UpdateBar being written. In the last case --at-frame finds
    // no file to belong to, because a --screenshot-on is complete in itself.
    for (const Case& c :
         {Case{{"--screenshot-on", "a.png", "UpdateBar"}, named + "the file, not 'a.png'"},
          Case{{"--screenshot-on", ":part-filled", "a.png"},
               named + "the file, not ':part-filled'"},
          Case{{"--screenshot-on", "UpdateBar:full", "a.png"}, "not 'UpdateBar:full'"},
          Case{{"--screenshot-on", "", "a.png"}, "not ''"},
          Case{{"--screenshot-on", "UpdateBar"}, "option --screenshot-on needs WHEN and FILE"},
          Case{{"--screenshot-on", "loading-closed", "a.png", "--at-frame", "3"},
               "option --at-frame needs a --screenshot before it"}}) {
        try {
            ParseOptions(c.arguments);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const engine::ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    EXPECT_NE(Tessel::app::Usage().find("--screenshot-on WHEN FILE"), std::string::npos);
}

// A loading panel that is only a canvas with pictures: a bar filled a quarter from the left, a
// dial filled a quarter clockwise from the top, and a four-colour texture drawn raw and as a
// sprite over half-transparent grey.
constexpr const char* kPanel = R"({"root": {
  "name": "LoadingPanel",
  "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
  "children": [
    {"name": "bar", "components": [
      {"type": "RectTransform", "settings": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "sizeDelta": [400, 100], "anchoredPosition": [100, 100]}},
      {"type": "Image", "settings": {"color": [1, 0, 0, 1], "fillMethod": "horizontal",
        "fillAmount": 0.25}}]},
    {"name": "dial", "components": [
      {"type": "RectTransform", "settings": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "sizeDelta": [200, 200], "anchoredPosition": [600, 100]}},
      {"type": "Image", "settings": {"color": [0, 1, 0, 1], "fillMethod": "radial",
        "fillAmount": 0.25}}]},
    {"name": "picture", "components": [
      {"type": "RectTransform", "settings": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "sizeDelta": [200, 200], "anchoredPosition": [900, 100]}},
      {"type": "RawImage", "settings": {"texture": {"$asset": "gfx/quads", "type": "Texture2D"}}}]},
    {"name": "backdrop", "components": [
      {"type": "RectTransform", "settings": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "sizeDelta": [200, 200], "anchoredPosition": [100, 400]}},
      {"type": "Image", "settings": {"color": [0.5, 0.5, 0.5, 1]}}],
     "children": [
      {"name": "icon", "components": [
        {"type": "RectTransform", "settings": {"anchorMin": [0, 0], "anchorMax": [1, 1],
          "sizeDelta": [0, 0]}},
        {"type": "Image", "settings": {"color": [1, 1, 1, 0.5],
          "sprite": {"$asset": "gfx/quads", "type": "Sprite"}}}]}]}
  ]}})";

// Positions count from the lower left corner of the frame, as the anchored positions in the panel
// do, so the two can be compared directly.
struct Probe {
    int x, y;
    Color32 expected;
};

// Alpha is compared with the expected value too, with the same tolerance of 2 as the colours. That
// leaves room for rounding, such as 127 against 128 for a half.
void ExpectProbes(const engine::Texture2D& picture, const std::vector<Probe>& probes,
                  const std::string& label) {
    for (const Probe& p : probes) {
        Color32 seen = picture.GetPixel(p.x, p.y);
        bool near = std::abs(seen.r - p.expected.r) <= 2 && std::abs(seen.g - p.expected.g) <= 2 &&
                    std::abs(seen.b - p.expected.b) <= 2 && std::abs(seen.a - p.expected.a) <= 2;
        EXPECT_TRUE(near) << label << " at " << p.x << "," << p.y << ": " << int(seen.r) << ","
                          << int(seen.g) << "," << int(seen.b) << "," << int(seen.a);
    }
}

class Screenshots : public ::testing::Test {
  protected:
    Screenshots() {
        // Red and green below, blue and white above.
        std::vector<std::uint8_t> rgba;
        // The colours are stored row by row from the bottom, four bytes each, which makes 16 bytes
        // for the 2 x 2 image.
        for (Color32 c : {Color32{255, 0, 0, 255}, Color32{0, 255, 0, 255}, Color32{0, 0, 255, 255},
                          Color32{255, 255, 255, 255}}) {
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
        // The panel refers to this file as gfx/quads, without the Resources folder and the
        // extension, so a rename needs both places changed.
        m_package.Write("Resources/gfx/quads.png", engine::Texture2D::EncodePng(2, 2, rgba));
        // Stored where the program looks for its loading panel, so the runs below show it without
        // a further option.
        m_package.Write("Resources/UI/LoadingPanel.prefab.json", kPanel);
    }

    // Separate directories for the package a run reads, the data directory it is given and the
    // pictures it writes.
    tessel_test::TempDir m_package, m_data, m_out;
};

TEST_F(Screenshots, TheRunWritesTheFramesAskedForWithTheCanvasDrawn) {
    std::string first = m_out.Path() + "/first.png", third = m_out.Path() + "/third.png";
    auto run = tessel_test::RunProcess(
        {TESSEL_BINARY, "--package", m_package.Path(), "--data", m_data.Path(), "--frames", "3",
         "--screenshot", first, "--at-frame", "1", "--screenshot", third, "--at-frame", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Nothing in the panel moves, so the first and the last frame must pass the same probes.
    for (const std::string& path : {first, third}) {
        auto picture = engine::ReadPngFile(path);
        EXPECT_EQ(picture->Width(), 1280) << path;
        EXPECT_EQ(picture->Height(), 720) << path;
        // The bar starts at 100 and is 400 wide, so its quarter ends at 200: column 199 is red,
        // column 200 black. The dial's centre is 700,200, so its filled quarter lies right of 700
        // and above 200, and columns 702 and 697 are on either side of its upright edge. The
        // sprite is drawn at half strength: over grey 128 its red texel gives 0.5 x 255 + 0.5 x
        // 128, about 191, in red and 64 in green and blue.
        ExpectProbes(*picture,
                     {
                         {100, 100, {255, 0, 0, 255}},  // the bar's filled quarter
                         {199, 199, {255, 0, 0, 255}},
                         {200, 150, {0, 0, 0, 255}},
                         {450, 150, {0, 0, 0, 255}},
                         {750, 250, {0, 255, 0, 255}},  // the dial's upper-right quarter
                         {702, 295, {0, 255, 0, 255}},
                         {697, 295, {0, 0, 0, 255}},
                         {650, 250, {0, 0, 0, 255}},
                         {750, 150, {0, 0, 0, 255}},
                         {650, 150, {0, 0, 0, 255}},
                         {905, 105, {255, 0, 0, 255}},  // the raw texture's corners
                         {1094, 105, {0, 255, 0, 255}},
                         {905, 294, {0, 0, 255, 255}},
                         {1094, 294, {255, 255, 255, 255}},
                         {105, 405, {191, 64, 64, 255}},  // half the sprite over the grey
                         {294, 594, {191, 191, 191, 255}},
                         {50, 50, {0, 0, 0, 255}},
                     },
                     path);
    }
}

TEST_F(Screenshots, AFrameTheRunDoesNotReachIsAnError) {
    std::string late = m_out.Path() + "/late.png";
    // The run goes through its 2 frames as usual, but frame 5 lies beyond them, so the shot is
    // still open at the end.
    auto run = tessel_test::RunProcess({TESSEL_BINARY, "--package", m_package.Path(), "--data",
                                        m_data.Path(), "--frames", "2", "--screenshot", late,
                                        "--at-frame", "5"});
    // The missing picture turns the exit code into 1, so a calling script can notice it without
    // reading the output.
    EXPECT_EQ(run.exitCode, 1);
    // The message names the last frame reached, 2, and not the frame that was asked for.
    EXPECT_NE(run.err.find("no screenshot " + late + ": the run ended after frame 2"),
              std::string::npos)
        << run.err;
}

TEST_F(Screenshots, AMomentThatNeverCameIsAnError) {
    std::string never = m_out.Path() + "/never.png";
    // ApaceNotEnough has the form of a message name, so the parser accepts it and the failure
    // shows up only at the end of the run.
    auto run = tessel_test::RunProcess({TESSEL_BINARY, "--package", m_package.Path(), "--data",
                                        m_data.Path(), "--frames", "3", "--screenshot-on",
                                        "ApaceNotEnough", never});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no screenshot " + never +
                           ": the run ended before a frame was drawn after ApaceNotEnough"),
              std::string::npos)
        << run.err;
}

}  // namespace
