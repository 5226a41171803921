/*
 * Reads single pixels of a 1280 x 720 frame and turns them into test expectations. The two Expect
 * functions report through non-fatal EXPECT macros, so one call can list several wrong pixels and
 * the calling test goes on; LoadingBarFill only measures and leaves the verdict to its caller. The
 * coordinates are fixed for that one frame size, so the caller has to hand in a frame of that
 * size.
 */
#include "tests/app/frame_probes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessel_test {
namespace {

using engine::Color32;

// Leaves alpha out; a caller that cares about opacity tests it apart, as ExpectProbes does. With
// the default tolerance 23 matches 20 to 26.
bool Near(Color32 a, Color32 b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string Text(Color32 c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

// The panel's layout (demo/Resources/UI/LoadingPanel) at its reference size, 1280 x 720.
constexpr Color32 kBackground{23, 28, 41, 255};
constexpr Color32 kBand{15, 18, 28, 255};
constexpr Color32 kPictureFrame{51, 59, 79, 255};
constexpr Color32 kBarTop{140, 222, 242, 255};
constexpr int kBarLeft = 163, kBarRight = 1117, kBarRow = 100;
// The pictures' inner edges (their frames are 6 units wide) and a row below their numbers.
constexpr int kPictureRow = 285;
constexpr int kPictureEdges[2][2] = {{92, 608}, {672, 1188}};

}  // namespace

void ExpectProbes(const engine::Texture2D& frame, const std::vector<Probe>& probes,
                  const std::string& label) {
    for (const Probe& p : probes) {
        Color32 seen = frame.GetPixel(p.x, p.y);
        EXPECT_TRUE(Near(seen, p.expected) && seen.a == 255)
            << label << ": " << p.what << " at " << p.x << "," << p.y << " is " << Text(seen)
            << ", not " << Text(p.expected);
    }
}

double LoadingBarFill(const engine::Texture2D& frame) {
    int filled = 0;
    // Counts matching columns wherever they lie: 954 are read, the right bound excluded, so a
    // quarter-filled bar gives about 238 of them.
    for (int x = kBarLeft; x < kBarRight; ++x) {
        filled += Near(frame.GetPixel(x, kBarRow), kBarTop) ? 1 : 0;
    }
    // The cast comes before the division, which in integers would give 0 for a bar that is not
    // entirely full.
    return static_cast<double>(filled) / (kBarRight - kBarLeft);
}

void ExpectLoadingPictures(const engine::Texture2D& frame, const std::string& label) {
    ExpectProbes(frame,
                 {{"the panel at the frame's left edge", 0, 640, kBackground},
                  {"the band at the frame's left edge", 0, 40, kBand}},
                 label);
    for (const auto& [left, right] : kPictureEdges) {
        Color32 atLeft = frame.GetPixel(left, kPictureRow);
        Color32 atRight = frame.GetPixel(right, kPictureRow);
        EXPECT_TRUE(Near(atLeft, atRight))
            << label << ": the picture between " << left << " and " << right << " shows "
            << Text(atLeft) << " at its left edge and " << Text(atRight) << " at its right";
        // Only the right edge is tested here, because the check above already ties the left edge
        // to it.
        EXPECT_FALSE(Near(atRight, kPictureFrame, 8) || Near(atRight, kBackground, 8))
            << label << ": no picture between " << left << " and " << right << ": "
            << Text(atRight);
    }
}

}  // namespace tessel_test
