#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/core/object.h"

namespace engine {

class Behaviour;
class Scene;
namespace detail {
struct RoutineState;
class EngineState;
}  // namespace detail

// Points in a frame where other engine modules plug in their per-frame work.
enum class FramePhase {
    BeginFrame,     // before the fixed steps: main-thread work, web requests
    Animation,      // after Update, invokes and routines, before LateUpdate: tweens, animators
    CanvasRebuild,  // after LateUpdate: layout and dirty meshes
    Render,         // after the canvas rebuild
};

struct EngineOptions {
    ApplicationSettings application;
    // Tests use a manual clock; the application a real one.
    bool manualClock = false;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
};

struct RunLimits {
    std::optional<long> frames;
    std::optional<double> seconds;
};

// The engine instance: scenes, the frame loop, time, routines, invokes and deferred destroys.
// One exists at a time; engine statics (Time, Scenes, GameObject::Find) refer to it.
//
// One frame runs, in this order: BeginFrame hooks (main-thread work first); fixed steps; Start of
// behaviours not yet started; Update; due invokes, then routines waiting on the next frame, on
// seconds, on a condition or on an operation; Animation hooks; LateUpdate; CanvasRebuild hooks;
// Render hooks; end-of-frame routines; deferred destroys.
class Engine {
  public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static bool Exists();
    static Engine& Current();

    void RunFrame();
    // Manual clock only: advances the clock by `seconds`, then runs one frame.
    void Step(double seconds);
    // Runs frames paced to the application's target frame rate until `Application::Quit` or a
    // limit; returns the exit code.
    int Run(RunLimits limits = {});

    Clock& GetClock();
    bool HasManualClock() const;
    ManualClock& GetManualClock();

    using HookId = int;
    HookId AddFrameHook(FramePhase phase, std::function<void()> hook);
    void RemoveFrameHook(HookId id);

    // Forwarded to `OnApplicationPause` / `OnApplicationFocus` of every active behaviour.
    void NotifyApplicationPause(bool paused);
    void NotifyApplicationFocus(bool focused);

    void ScheduleDestroy(Ref<Object> object, float delaySeconds);

    detail::EngineState& State() { return *m_state; }

  private:
    std::unique_ptr<detail::EngineState> m_state;
};

}  // namespace engine
