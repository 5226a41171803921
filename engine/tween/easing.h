#pragma once

namespace engine {

// How a tween's progress (0 at its start, 1 at its end) maps to the share of the way from the
// start value to the end value. "In" curves start slowly, "Out" curves end slowly, "InOut" curves
// do both; the Back curves overshoot by about 10 % (before the start for BackIn, past the end for
// BackOut and on both sides for BackInOut). Every curve maps 0 to 0 and 1 to 1.
enum class Easing {
    Linear,
    QuadIn,
    QuadOut,  // the default of every tween (kDefaultEasing)
    QuadInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    SineIn,
    SineOut,
    SineInOut,
    BackIn,
    BackOut,
    BackInOut,
};

// Tweens start with this curve: quick at first and settling gently, which suits counters and
// bars; a tween chooses another with Tween::WithEasing.
constexpr Easing kDefaultEasing = Easing::QuadOut;

// The eased share for `progress`, which is clamped to 0..1 first.
float ApplyEasing(Easing easing, float progress);

}  // namespace engine
