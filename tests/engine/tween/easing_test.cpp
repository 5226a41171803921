/*
 * Checks the easing curves numerically, first one by one from a table of halfway values and then
 * in pairs. The table loop covers both ends, the middle and progress outside 0..1. The second test
 * checks the symmetry between In and Out forms, the overshoot of the Back curves and the default
 * easing.
 */
#include "engine/tween/easing.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using engine::ApplyEasing;
using engine::Easing;

// One row of the table; the name appears in failure messages to tell which curve failed.
struct Curve {
    Easing easing;
    const char* name;
    float middle;  // the eased share at progress 0.5
};

// Halfway values worked out by hand from each curve's formula.
constexpr std::array<Curve, 13> kCurves{{
    {Easing::Linear, "Linear", 0.5f},
    {Easing::QuadIn, "QuadIn", 0.25f},
    {Easing::QuadOut, "QuadOut", 0.75f},
    {Easing::QuadInOut, "QuadInOut", 0.5f},
    {Easing::CubicIn, "CubicIn", 0.125f},
    {Easing::CubicOut, "CubicOut", 0.875f},
    {Easing::CubicInOut, "CubicInOut", 0.5f},
    {Easing::SineIn, "SineIn", 0.29289322f},
    {Easing::SineOut, "SineOut", 0.70710678f},
    {Easing::SineInOut, "SineInOut", 0.5f},
    // 0.125 * (2.70158 - 2 * 1.70158)
    {Easing::BackIn, "BackIn", -0.0876975f},
    {Easing::BackOut, "BackOut", 1.0876975f},
    {Easing::BackInOut, "BackInOut", 0.5f},
}};

TEST(Easing, EveryCurveRunsFromZeroToOneThroughItsHalfwayValue) {
    for (const Curve& curve : kCurves) {
        EXPECT_NEAR(ApplyEasing(curve.easing, 0.0f), 0.0f, 1e-6f) << curve.name;
        EXPECT_NEAR(ApplyEasing(curve.easing, 0.5f), curve.middle, 1e-5f) << curve.name;
        EXPECT_NEAR(ApplyEasing(curve.easing, 1.0f), 1.0f, 1e-6f) << curve.name;
        // Progress outside 0..1 is clamped.
        EXPECT_EQ(ApplyEasing(curve.easing, -3.0f), ApplyEasing(curve.easing, 0.0f)) << curve.name;
        EXPECT_EQ(ApplyEasing(curve.easing, 7.0f), ApplyEasing(curve.easing, 1.0f)) << curve.name;
    }
}

TEST(Easing, InAndOutCurvesMirrorEachOtherAndBackCurvesOvershoot) {
    const std::array<std::pair<Easing, Easing>, 4> pairs{{{Easing::QuadIn, Easing::QuadOut},
                                                          {Easing::CubicIn, Easing::CubicOut},
                                                          {Easing::SineIn, Easing::SineOut},
                                                          {Easing::BackIn, Easing::BackOut}}};
    for (auto [in, out] : pairs) {
        for (float t : {0.1f, 0.3f, 0.8f}) {
            // An Out curve is its In curve turned by half a turn. For Quad at 0.3: 1 - 0.7 * 0.7 =
            // 0.51.
            EXPECT_NEAR(ApplyEasing(out, t), 1.0f - ApplyEasing(in, 1.0f - t), 1e-5f);
        }
    }
    // About 10 % past the end at the peak, and the InOut form on both sides.
    EXPECT_NEAR(ApplyEasing(Easing::BackOut, 0.58f), 1.1f, 0.01f);
    // The InOut form dips below 0 near the start and rises above 1 near the end, so callers must
    // accept shares outside 0..1.
    EXPECT_LT(ApplyEasing(Easing::BackInOut, 0.1f), 0.0f);
    EXPECT_GT(ApplyEasing(Easing::BackInOut, 0.9f), 1.0f);
    EXPECT_EQ(engine::kDefaultEasing, Easing::QuadOut);
}

}  // namespace
