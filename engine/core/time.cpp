/*
 * Gives read access to the engine's frame times and lets callers change the fixed step and the
 * time scale. The getters fall back to a fixed value when no engine exists, and the setters then
 * do nothing.
 */
#include "engine/core/time.h"

#include "engine/core/engine_state.h"

namespace engine {
namespace {
const detail::TimeState* Current() {
    auto* engine = detail::CurrentStateOrNull();
    return engine ? &engine->time : nullptr;
}
}  // namespace

float Time::Now() {
    return Current() ? static_cast<float>(Current()->now) : 0.0f;
}
float Time::DeltaTime() {
    return Current() ? static_cast<float>(Current()->delta) : 0.0f;
}
float Time::UnscaledTime() {
    return Current() ? static_cast<float>(Current()->unscaledNow) : 0.0f;
}
float Time::UnscaledDeltaTime() {
    return Current() ? static_cast<float>(Current()->unscaledDelta) : 0.0f;
}
float Time::RealtimeSinceStartup() {
    // Reads the clock on the spot, so two calls within one frame can differ.
    return static_cast<float>(detail::RealTimeNow());
}
float Time::FixedDeltaTime() {
    return Current() ? static_cast<float>(Current()->fixedDelta) : 0.0f;
}
void Time::SetFixedDeltaTime(float seconds) {
    // Zero, negative and NaN steps are ignored, and the old step stays.
    if (auto* engine = detail::CurrentStateOrNull(); engine && seconds > 0) {
        engine->time.fixedDelta = seconds;
    }
}
float Time::FixedTime() {
    return Current() ? static_cast<float>(Current()->fixedTime) : 0.0f;
}
float Time::TimeScale() {
    // Falls back to 1, unlike the other getters.
    return Current() ? static_cast<float>(Current()->scale) : 1.0f;
}
void Time::SetTimeScale(float scale) {
    // Zero is accepted here, while a negative scale is ignored.
    if (auto* engine = detail::CurrentStateOrNull(); engine && scale >= 0) {
        engine->time.scale = scale;
    }
}
float Time::MaximumDeltaTime() {
    return Current() ? static_cast<float>(Current()->maximumDelta) : 0.0f;
}
long Time::FrameCount() {
    return Current() ? Current()->frameCount : 0;
}
bool Time::InFixedStep() {
    return Current() && Current()->inFixedStep;
}

}  // namespace engine
