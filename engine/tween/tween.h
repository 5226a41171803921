#pragma once

#include <functional>
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/easing.h"

namespace engine {

class Graphic;
class Transform;
namespace detail {
struct TweenState;
}

// What a tween does after its first pass when it repeats.
enum class RepeatMode {
    FromStart,     // every pass runs from the start value to the end value
    BackAndForth,  // passes alternate: start to end, then end back to start
};

// A handle to one tween: a float that runs from a start value to an end value over a duration of
// scaled time, written through a setter. Copies refer to the same tween; an empty handle (and
// the handle of a tween that has ended) refers to none, and every operation on it does nothing.
//
// The settings below return the handle so they chain; they may be changed while the tween runs
// (a delay counts from the tween's creation).
class Tween {
  public:
    Tween() = default;

    // From creation until it reaches its end, is stopped or finished, or its target goes.
    bool IsRunning() const;
    // Stops where it is: no further value and no callback.
    void Stop();
    // Jumps to the end value (the one the last pass ends on; the end value for endless
    // repetition), then calls the finish callback. The update callback is not called.
    void Finish();

    Tween& WithEasing(Easing easing);
    // Seconds of scaled time before the tween begins; the start value is read when it begins.
    Tween& AfterDelay(float seconds);
    // `passes` passes in all (1, the default, runs once), or -1 to repeat until stopped. Throws
    // ArgumentError for 0 or anything below -1.
    Tween& Repeat(int passes, RepeatMode mode = RepeatMode::FromStart);
    // Called after each value a frame's step writes, the end value included.
    Tween& WhenUpdated(std::function<void()> callback);
    // Called once, after the end value is written (on reaching the end or by Finish); the tween
    // no longer runs by then.
    Tween& WhenFinished(std::function<void()> callback);

  private:
    friend class Tweens;
    explicit Tween(std::shared_ptr<detail::TweenState> state) : m_state(std::move(state)) {}

    std::shared_ptr<detail::TweenState> m_state;
};

// Starts tweens in the running engine. Tweens advance in the frame's Animation phase (after
// Update, invokes and routines, before LateUpdate) by the frame's scaled time (Time::DeltaTime),
// starting with the frame after the one they were created in, so a tween started in a
// callback of another tween, or in Update, moves first in the next frame. A tween with a target
// ends silently (no callback) once the target is destroyed. An exception from a getter, setter
// or callback during a frame is logged and ends that tween; Finish lets it reach its caller.
//
// A duration of zero or less (or not a number) reaches the end value in the first step; so
// does a negative delay count as none.
class Tweens {
  public:
    // From the value `get` returns when the tween begins to `end` over `duration` seconds,
    // passing each value to `set`.
    static Tween Float(std::function<float()> get, std::function<void(float)> set, float end,
                       float duration, Ref<Object> target = {});
    // The transform's local y position; the transform is the target.
    static Tween LocalY(Transform& transform, float end, float duration);
    // The alpha of the graphic's colour; the graphic is the target.
    static Tween Alpha(Graphic& graphic, float end, float duration);
    // The alpha of any colour read by `get` and written by `set`; the other channels are read
    // anew at every step, so a change of them meanwhile is kept.
    static Tween Alpha(std::function<Color()> get, std::function<void(Color)> set, float end,
                       float duration, Ref<Object> target = {});

    // Tweens running in the engine now.
    static int RunningCount();
};

}  // namespace engine
