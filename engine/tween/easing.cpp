/*
 * Computes the eased share directly from the progress, keeping no state between calls.
 */
#include "engine/tween/easing.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"

namespace engine {
namespace {

// The overshoot constant of the Back curves: about 10 % past the end for BackOut.
constexpr float kBack = 1.70158f;
// The same for each half of BackInOut, scaled so that the overshoot stays about 10 %.
constexpr float kBackInOut = kBack * 1.525f;

}  // namespace

float ApplyEasing(Easing easing, float progress) {
    const float t = std::clamp(progress, 0.0f, 1.0f);
    // The part still to go. An Out curve is its In curve mirrored, 1 - In(u): QuadOut at 0.25 has
    // u = 0.75 and gives 1 - 0.5625 = 0.4375.
    const float u = 1.0f - t;
    switch (easing) {
        case Easing::Linear:
            return t;
        case Easing::QuadIn:
            return t * t;
        case Easing::QuadOut:
            return 1.0f - u * u;
        case Easing::QuadInOut:
            return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * u * u;
        case Easing::CubicIn:
            return t * t * t;
        case Easing::CubicOut:
            return 1.0f - u * u * u;
        case Easing::CubicInOut:
            return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
        case Easing::SineIn:
            return 1.0f - std::cos(t * kPi / 2.0f);
        case Easing::SineOut:
            return std::sin(t * kPi / 2.0f);
        case Easing::SineInOut:
            return (1.0f - std::cos(t * kPi)) / 2.0f;
        case Easing::BackIn:
            // The bracket is negative until t is about 0.63, which makes the dip below the start:
            // t = 0.5 gives about -0.088.
            return t * t * ((kBack + 1.0f) * t - kBack);
        case Easing::BackOut:
            return 1.0f - u * u * ((kBack + 1.0f) * u - kBack);
        case Easing::BackInOut: {
            if (t < 0.5f) {
                // Stretches this half to 0..1; the division by 2 then brings it to 0.5 at the
                // middle, where the other half takes over.
                const float s = 2.0f * t;
                return s * s * ((kBackInOut + 1.0f) * s - kBackInOut) / 2.0f;
            }
            const float s = 2.0f * u;
            return 1.0f - s * s * ((kBackInOut + 1.0f) * s - kBackInOut) / 2.0f;
        }
    }
    // Reached only by a value outside the enum, which is treated as linear.
    return t;
}

}  // namespace engine
