#pragma once

namespace engine {

// Frame time of the running engine, in seconds. Scaled values follow `TimeScale`; during
// fixed steps `DeltaTime` is the fixed step. All zero without an engine.
class Time {
  public:
    static float Now();        // scaled time at the start of this frame
    static float DeltaTime();  // scaled seconds since the previous frame
    static float UnscaledTime();
    static float UnscaledDeltaTime();
    static float RealtimeSinceStartup();  // the clock itself, read now
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float FixedTime();
    static float TimeScale();
    static void SetTimeScale(float scale);
    static float MaximumDeltaTime();
    static long FrameCount();  // frames begun so far; 1 during the first frame
    static bool InFixedStep();
};

}  // namespace engine
