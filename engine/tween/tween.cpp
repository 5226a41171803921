/*
 * Runs float tweens from a step in each frame. Tweens::Float builds a state shared by the handle
 * and the runner; the runner advances each state and drops those that no longer run. The running
 * flag is the common signal: handles, callbacks and the runner end a tween by clearing it, and the
 * code that has called a getter or callback looks at it again before going on. Ending a tween also
 * clears its stored functions, so each is copied or moved to a local before it is called.
 */
#include "engine/tween/tween.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/graphic.h"

namespace engine {

namespace detail {

struct TweenState {
    std::function<float()> get;
    std::function<void(float)> set;
    std::function<void()> whenUpdated;
    std::function<void()> whenFinished;
    Ref<Object> target;
    float start = 0;
    float end = 0;
    float duration = 0;
    float delay = 0;
    Easing easing = kDefaultEasing;
    int passes = 1;
    RepeatMode mode = RepeatMode::FromStart;
    // Scaled seconds counted by the steps, delay included. A double, so that small frame times
    // still add up precisely in a long endless tween.
    double elapsed = 0;
    // The step skips a tween until the frame count has passed this value.
    long createdFrame = 0;
    // Set once the start value has been read, so that it is read only once.
    bool begun = false;
    bool running = true;
};

}  // namespace detail

namespace {

using detail::TweenState;

float NonNegative(float seconds) {
    // A comparison with NaN is false, so NaN becomes 0 as well.
    return seconds > 0 ? seconds : 0.0f;
}

// Ends the tween and lets go of what it holds (script functions among them), so that nothing
// stays alive through a handle kept after the end.
void End(TweenState& state) {
    state.running = false;
    state.get = nullptr;
    state.set = nullptr;
    state.whenUpdated = nullptr;
    state.whenFinished = nullptr;
}

bool TargetGone(const TweenState& state) {
    // Asks for destruction rather than emptiness, because a tween without a target has an empty
    // reference and must keep running.
    return state.target.WasDestroyed();
}

void Begin(TweenState& state) {
    if (!state.begun) {
        state.begun = true;
        auto get = state.get;  // the getter may end the tween
        state.start = get();
    }
}

// Needs a duration above zero, which Advance ensures by ending shorter tweens first. With duration
// 2 and time 2.5 the pass is 1 and the share 0.25; going back and forth, the odd pass turns it
// into 0.75. The easing comes after the mirroring, so the way back retraces the same curve.
float ValueAt(const TweenState& state, double time) {
    double pass = std::floor(time / state.duration);
    auto share = static_cast<float>((time - pass * state.duration) / state.duration);
    if (state.mode == RepeatMode::BackAndForth && std::fmod(pass, 2.0) == 1.0) {
        share = 1.0f - share;
    }
    return state.start + (state.end - state.start) * ApplyEasing(state.easing, share);
}

float FinalValue(const TweenState& state) {
    // An even number of passes ends where it began: 2 passes end on the start value, 3 on the end
    // value. Endless repetition (-1) has no last pass and uses the end value.
    bool endsBack =
        state.mode == RepeatMode::BackAndForth && state.passes > 0 && state.passes % 2 == 0;
    return endsBack ? state.start : state.end;
}

// Ends the tween, then calls its finish callback, which may thus stop, finish or start tweens.
void EndAndNotify(TweenState& state) {
    // Moved out first, since End clears it.
    auto whenFinished = std::move(state.whenFinished);
    End(state);
    if (whenFinished) {
        whenFinished();
    }
}

// Finish: the end value and the finish callback, without the update callback.
void Complete(TweenState& state) {
    // A tween still in its delay has not read its start value, which is the final value after an
    // even number of back-and-forth passes.
    Begin(state);
    if (!state.running) {
        return;
    }
    auto set = std::move(state.set);
    float value = FinalValue(state);
    auto whenFinished = std::move(state.whenFinished);
    // Ended before the setter runs, so a Stop or Finish called from the setter finds nothing
    // running and the finish callback comes only once.
    End(state);
    set(value);
    if (whenFinished) {
        whenFinished();
    }
}

void Advance(TweenState& state, float delta) {
    state.elapsed += delta;
    if (state.elapsed < state.delay) {
        return;
    }
    Begin(state);
    if (!state.running) {
        return;
    }
    // Time past the delay counts towards the first pass: with a delay of 1 and 1.1 seconds
    // elapsed, the tween is already 0.1 seconds in.
    double time = state.elapsed - state.delay;
    // Three passes of 0.5 seconds end at 1.5. A zero duration ends at once even when endless,
    // which also keeps ValueAt from dividing by it.
    bool reachedEnd =
        state.duration <= 0 ||
        (state.passes > 0 && time >= static_cast<double>(state.duration) * state.passes);
    // Callbacks may end the tween and let go of what it holds: call copies.
    auto set = state.set;
    set(reachedEnd ? FinalValue(state) : ValueAt(state, time));
    if (state.running && state.whenUpdated) {
        auto whenUpdated = state.whenUpdated;
        whenUpdated();
    }
    // Checked again because the setter or the update callback may have stopped the tween, and a
    // stopped tween gets no finish callback.
    if (reachedEnd && state.running) {
        EndAndNotify(state);
    }
}

// The running engine's tweens, kept alive by its Animation hook: a stopped engine drops the
// hook and ends its tweens with it.
class TweenRunner {
  public:
    // Handles can outlive the runner; ending the states makes them report that nothing runs and
    // releases the captured functions.
    ~TweenRunner() {
        for (auto& state : m_tweens) {
            End(*state);
        }
    }

    // The runner of the running engine, made (with its hook) on first use.
    static TweenRunner& Current() {
        auto runner = Installed().lock();
        if (!runner) {
            runner = std::make_shared<TweenRunner>();
            // The hook's copy of the pointer is the lasting owner, and the static keeps only a
            // weak one. That is why the reference returned below stays valid after the local
            // pointer goes, and why a new runner is made once the hook has been dropped.
            Engine::Current().AddFrameHook(FramePhase::Animation, [runner] { runner->Step(); });
            Installed() = runner;
        }
        return *runner;
    }

    static int RunningCountNow() {
        // Only looks for a runner, so that asking for the count does not install one.
        auto runner = Installed().lock();
        if (!runner) {
            return 0;
        }
        int count = 0;
        for (const auto& state : runner->m_tweens) {
            // Ended tweens stay in the list until the next step sweeps them, so the list's size
            // would be too high.
            count += state->running ? 1 : 0;
        }
        return count;
    }

    void Add(std::shared_ptr<TweenState> state) { m_tweens.push_back(std::move(state)); }

  private:
    static std::weak_ptr<TweenRunner>& Installed() {
        static std::weak_ptr<TweenRunner> installed;
        return installed;
    }

    void Step() {
        const long frame = Time::FrameCount();
        const float delta = Time::DeltaTime();
        // Tweens added during the pass (by callbacks) wait for the next frame.
        const size_t count = m_tweens.size();
        // Goes by index because a callback may add a tween and reallocate the vector, which would
        // invalidate iterators. The copied pointer keeps the state alive meanwhile.
        for (size_t i = 0; i < count; ++i) {
            std::shared_ptr<TweenState> state = m_tweens[i];
            // A tween made in frame 10 first moves in frame 11.
            if (!state->running || state->createdFrame >= frame) {
                continue;
            }
            if (TargetGone(*state)) {
                End(*state);
                continue;
            }
            // Caught for each tween separately, so one that fails does not keep the others from
            // advancing.
            try {
                Advance(*state, delta);
            } catch (const std::exception& error) {
                End(*state);
                Debug::LogException(std::string(error.what()) + " (in a tween)");
            }
        }
        // Sweeps after the loop, since erasing during it would shift the indices. This also
        // removes tweens ended through their handles between steps.
        std::erase_if(m_tweens, [](const auto& state) { return !state->running; });
    }

    std::vector<std::shared_ptr<TweenState>> m_tweens;
};

}  // namespace

bool Tween::IsRunning() const {
    return m_state && m_state->running;
}

void Tween::Stop() {
    if (m_state) {
        End(*m_state);
    }
}

void Tween::Finish() {
    if (!IsRunning()) {
        return;
    }
    // The target may have gone since the last step, and the setter must not be called for it.
    if (TargetGone(*m_state)) {
        End(*m_state);
        return;
    }
    Complete(*m_state);
}

Tween& Tween::WithEasing(Easing easing) {
    if (IsRunning()) {
        m_state->easing = easing;
    }
    return *this;
}

Tween& Tween::AfterDelay(float seconds) {
    if (IsRunning()) {
        m_state->delay = NonNegative(seconds);
    }
    return *this;
}

Tween& Tween::Repeat(int passes, RepeatMode mode) {
    // Checked before the running state, so a wrong count throws even on an empty or ended handle.
    if (passes == 0 || passes < -1) {
        throw ArgumentError("a tween runs 1 or more passes, or -1 for endless repetition, not " +
                            std::to_string(passes));
    }
    if (IsRunning()) {
        m_state->passes = passes;
        m_state->mode = mode;
    }
    return *this;
}

Tween& Tween::WhenUpdated(std::function<void()> callback) {
    if (IsRunning()) {
        m_state->whenUpdated = std::move(callback);
    }
    return *this;
}

Tween& Tween::WhenFinished(std::function<void()> callback) {
    if (IsRunning()) {
        m_state->whenFinished = std::move(callback);
    }
    return *this;
}

Tween Tweens::Float(std::function<float()> get, std::function<void(float)> set, float end,
                    float duration, Ref<Object> target) {
    if (!get || !set) {
        throw ArgumentError("a tween needs a getter and a setter");
    }
    auto state = std::make_shared<TweenState>();
    state->get = std::move(get);
    state->set = std::move(set);
    state->end = end;
    state->duration = NonNegative(duration);
    state->target = std::move(target);
    // The start value is not read here but when the tween begins, so changes made during the delay
    // count.
    state->createdFrame = Time::FrameCount();
    TweenRunner::Current().Add(state);
    return Tween(std::move(state));
}

Tween Tweens::LocalY(Transform& transform, float end, float duration) {
    // The functions hold a reference that notices destruction, and the same reference is the
    // target, so the step ends the tween before they would touch a destroyed transform.
    Ref<Transform> ref(&transform);
    return Float([ref] { return ref->LocalPosition().y; },
                 [ref](float y) {
                     // Read anew for each value, so that x and z changed by other code meanwhile
                     // are kept.
                     Vector3 position = ref->LocalPosition();
                     position.y = y;
                     ref->SetLocalPosition(position);
                 },
                 end, duration, ref);
}

Tween Tweens::Alpha(Graphic& graphic, float end, float duration) {
    Ref<Graphic> ref(&graphic);
    return Alpha([ref] { return ref->GetColor(); }, [ref](Color color) { ref->SetColor(color); },
                 end, duration, ref);
}

Tween Tweens::Alpha(std::function<Color()> get, std::function<void(Color)> set, float end,
                    float duration, Ref<Object> target) {
    // Checked here because the lambdas below are never empty, so Float could not notice a missing
    // function inside them.
    if (!get || !set) {
        throw ArgumentError("an alpha tween needs a colour getter and a colour setter");
    }
    auto alpha = [get] { return get().a; };
    auto setAlpha = [get, set](float value) {
        Color color = get();
        color.a = value;
        set(color);
    };
    return Float(alpha, setAlpha, end, duration, std::move(target));
}

int Tweens::RunningCount() {
    return TweenRunner::RunningCountNow();
}

}  // namespace engine
