#pragma once

// The engine's internal bookkeeping, shared by the core's translation units. Not for use
// outside engine/core.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"

namespace engine::detail {

struct TimeState {
    double now = 0;  // scaled
    double delta = 0;
    double unscaledNow = 0;
    double unscaledDelta = 0;
    double fixedDelta = 0.02;
    double fixedTime = 0;
    double maximumDelta = 1.0 / 3.0;
    double scale = 1;
    double lastFrameClock = 0;
    double startClock = 0;
    long frameCount = 0;
    bool inFixedStep = false;
};

class EngineState {
  public:
    explicit EngineState(const EngineOptions& options);
    ~EngineState();

    void RunFrame();
    void Shutdown();

    // Hooks: each call counts as running a hook, so objects destroyed meanwhile are kept in
    // memory until no hook is on the stack.
    template <class F>
    void CallHook(Object& target, const char* hook, F&& call);

    // Behaviours that are active and enabled, in the order they became so.
    void AddRunning(Behaviour& behaviour);
    void RemoveRunning(Behaviour& behaviour);
    void QueueStart(Behaviour& behaviour);

    std::shared_ptr<RoutineState> StartRoutine(Behaviour& owner, Routine routine);
    void Resume(RoutineState& state);
    // Ends the routine: at once, or after it suspends when it is running now.
    void StopRoutine(RoutineState& state);

    struct InvokeEntry {
        Ref<Behaviour> owner;
        std::string key;
        std::function<void()> action;
        double due = 0;
        double rate = -1;  // negative: once
        long frame = 0;
        bool cancelled = false;
    };
    void AddInvoke(InvokeEntry entry) { invokes.push_back(std::move(entry)); }
    void CancelInvokes(const Behaviour& owner, const std::string* key);
    bool HasInvoke(const Behaviour& owner, const std::string* key) const;

    void ScheduleDestroy(Ref<Object> object, double delay);
    // Keeps a destroyed object's memory until no hook runs.
    void Bury(std::unique_ptr<Object> object);
    void ReleaseBuriedIfIdle();

    void ForEachRunning(const std::function<void(Behaviour&)>& call);

    std::unique_ptr<Clock> clock;
    TimeState time;
    std::vector<std::unique_ptr<Scene>> scenes;
    Scene* activeScene = nullptr;
    Scene* persistentScene = nullptr;  // "DontDestroyOnLoad", made on first use

    struct FrameHook {
        Engine::HookId id;
        FramePhase phase;
        std::function<void()> hook;
    };
    std::vector<FrameHook> frameHooks;
    Engine::HookId nextHookId = 1;

  private:
    void RunHooks(FramePhase phase);
    void RunFixedSteps();
    void RunStarts();
    void RunInvokes();
    void RunRoutines(bool endOfFrame);
    void RunDestroys();
    void CompactRunning();

    std::vector<Behaviour*> m_running;
    std::vector<Ref<Behaviour>> m_startQueue;
    std::vector<std::shared_ptr<RoutineState>> m_routines;
    std::vector<InvokeEntry> invokes;
    struct PendingDestroy {
        Ref<Object> object;
        double due;
    };
    std::vector<PendingDestroy> m_destroys;
    std::vector<std::unique_ptr<Object>> m_buried;
    int m_hookDepth = 0;
    bool m_inFrame = false;
};

std::string DescribeHookError(const Object& target, const char* hook, const char* what);

template <class F>
void EngineState::CallHook(Object& target, const char* hook, F&& call) {
    ++m_hookDepth;
    try {
        call();
    } catch (const std::exception& error) {
        Debug::LogException(DescribeHookError(target, hook, error.what()));
    } catch (...) {
        Debug::LogException(DescribeHookError(target, hook, "unknown exception"));
    }
    --m_hookDepth;
}

// The running engine's state; throws when no engine exists.
EngineState& CurrentState();
// The running engine's state, or null.
EngineState* CurrentStateOrNull();

}  // namespace engine::detail
