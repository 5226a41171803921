/*
 * Drives a frame loop over scene behaviours, with one engine at a time reached through g_current.
 * RunFrame moves scaled and unscaled time forward, then calls in fixed order the fixed steps,
 * Start, Update, invokes, routines, LateUpdate, end-of-frame routines and due destroys, with frame
 * hooks in between. Code called in a frame may add or remove behaviours, routines and invokes, so
 * those passes go by index over a count taken beforehand, and removal leaves a mark that is swept
 * later. Freeing buried objects waits until neither a frame nor a hook is in progress.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <typeinfo>

#include "engine/core/debug.h"
#include "engine/core/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene.h"

namespace engine {
namespace {
Engine* g_current = nullptr;
// Waits given in float seconds end on the frame whose time reaches them, despite rounding.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

namespace detail {

EngineState& CurrentState() {
    if (!g_current) {
        throw std::logic_error("no engine is running");
    }
    return g_current->State();
}

EngineState* CurrentStateOrNull() {
    return g_current ? &g_current->State() : nullptr;
}

// Names the place after the message, as in "file missing (in Start of 'Door')".
std::string DescribeHookError(const Object& target, const char* hook, const char* what) {
    return std::string(what) + " (in " + hook + " of '" + target.Name() + "')";
}

EngineState::EngineState(const EngineOptions& options) {
    if (options.manualClock) {
        clock = std::make_unique<ManualClock>();
    } else {
        clock = std::make_unique<RealClock>();
    }
    time.fixedDelta = options.fixedDeltaTime;
    time.maximumDelta = options.maximumDeltaTime;
    time.startClock = time.lastFrameClock = clock->Now();
}

EngineState::~EngineState() = default;

void EngineState::Shutdown() {
    // Objects go first (their OnDestroy may still use routines and invokes), then the rest.
    ++m_hookDepth;
    // Scenes and their roots go last to first. The raised depth holds back ReleaseBuriedIfIdle, so
    // objects buried here stay allocated until the list is cleared below.
    for (auto scene = scenes.rbegin(); scene != scenes.rend(); ++scene) {
        while (!(*scene)->m_roots.empty()) {
            Object::DestroyImmediate((*scene)->m_roots.back().get());
        }
    }
    --m_hookDepth;
    for (auto& state : m_routines) {
        StopRoutine(*state);
    }
    m_routines.clear();
    invokes.clear();
    m_destroys.clear();
    m_buried.clear();
    m_running.clear();
    m_startQueue.clear();
    frameHooks.clear();
    activeScene = persistentScene = nullptr;
    scenes.clear();
}

void EngineState::RunFrame() {
    m_inFrame = true;
    double clockNow = clock->Now();
    // A long stall is cut short, not made up later: with a maximum of 0.1 and a scale of 0.5, a
    // stop of 3 seconds moves unscaledNow by 0.1 and now by 0.05.
    time.unscaledDelta = std::min(clockNow - time.lastFrameClock, time.maximumDelta);
    time.lastFrameClock = clockNow;
    time.delta = time.unscaledDelta * time.scale;
    time.unscaledNow += time.unscaledDelta;
    time.now += time.delta;
    ++time.frameCount;

    MainThread::Drain();
    RunHooks(FramePhase::BeginFrame);
    RunFixedSteps();
    // Start comes after the fixed steps and before Update, so a behaviour enabled ahead of the
    // frame gets Start and Update in this frame but its first FixedUpdate in a later one.
    RunStarts();
    ForEachRunning([this](Behaviour& b) { CallHook(b, "Update", [&] { b.Update(); }); });
    RunInvokes();
    RunRoutines(false);
    RunHooks(FramePhase::Animation);
    ForEachRunning([this](Behaviour& b) { CallHook(b, "LateUpdate", [&] { b.LateUpdate(); }); });
    RunHooks(FramePhase::CanvasRebuild);
    RunHooks(FramePhase::Render);
    RunRoutines(true);
    RunDestroys();
    // Indexes change here, so this waits until the passes over the running list are over.
    CompactRunning();
    m_inFrame = false;
    // Does nothing while m_inFrame is set, so the flag has to be cleared first.
    ReleaseBuriedIfIdle();
}

void EngineState::RunHooks(FramePhase phase) {
    // Hooks may add or remove hooks: run a snapshot, skipping those removed meanwhile.
    std::vector<Engine::HookId> ids;
    for (const auto& hook : frameHooks) {
        if (hook.phase == phase) {
            ids.push_back(hook.id);
        }
    }
    for (auto id : ids) {
        auto found = std::find_if(frameHooks.begin(), frameHooks.end(),
                                  [id](const FrameHook& hook) { return hook.id == id; });
        if (found == frameHooks.end()) {
            continue;
        }
        // Copied because the hook may add hooks or remove itself, which can move or free the
        // stored function.
        auto hook = found->hook;
        ++m_hookDepth;
        try {
            hook();
        } catch (const std::exception& error) {
            Debug::LogException(error);
        }
        --m_hookDepth;
    }
}

void EngineState::RunFixedSteps() {
    if (time.fixedDelta <= 0) {
        return;
    }
    double frameDelta = time.delta;
    time.inFixedStep = true;
    // Time is used up in whole steps: with a step of 0.02, fixedTime at 0.10 and now at 0.15, two
    // steps run and fixedTime stops at 0.14, leaving the rest for a later frame. The small margin
    // keeps rounding from delaying a step.
    while (time.fixedTime + time.fixedDelta <= time.now + 1e-9) {
        time.fixedTime += time.fixedDelta;
        time.delta = time.fixedDelta;
        ForEachRunning(
            [this](Behaviour& b) { CallHook(b, "FixedUpdate", [&] { b.FixedUpdate(); }); });
    }
    time.inFixedStep = false;
    time.delta = frameDelta;
}

void EngineState::ForEachRunning(const std::function<void(Behaviour&)>& call) {
    // Behaviours enabled during the pass wait for the next one; those not started yet get
    // their Start first, in the next frame.
    size_t count = m_running.size();
    // Indexing stays valid when a call enables behaviours and the vector grows; those disabled
    // meanwhile show up as null.
    for (size_t i = 0; i < count; ++i) {
        Behaviour* behaviour = m_running[i];
        if (behaviour && behaviour->m_started) {
            call(*behaviour);
        }
    }
}

void EngineState::AddRunning(Behaviour& behaviour) {
    behaviour.m_updateIndex = static_cast<int>(m_running.size());
    m_running.push_back(&behaviour);
}

void EngineState::RemoveRunning(Behaviour& behaviour) {
    if (behaviour.m_updateIndex >= 0 &&
        static_cast<size_t>(behaviour.m_updateIndex) < m_running.size() &&
        m_running[behaviour.m_updateIndex] == &behaviour) {
        // The slot is emptied, not erased, so the indexes held by other behaviours and by a pass
        // in progress stay right.
        m_running[behaviour.m_updateIndex] = nullptr;
    }
    behaviour.m_updateIndex = -1;
}

void EngineState::CompactRunning() {
    auto end = std::remove(m_running.begin(), m_running.end(), nullptr);
    m_running.erase(end, m_running.end());
    for (size_t i = 0; i < m_running.size(); ++i) {
        m_running[i]->m_updateIndex = static_cast<int>(i);
    }
}

void EngineState::QueueStart(Behaviour& behaviour) {
    if (!behaviour.m_started && !behaviour.m_startQueued) {
        behaviour.m_startQueued = true;
        m_startQueue.emplace_back(&behaviour);
    }
}

void EngineState::RunStarts() {
    // Taken out whole, so a behaviour enabled by a Start goes into the new queue and starts in the
    // next frame.
    auto queue = std::move(m_startQueue);
    m_startQueue.clear();
    for (auto& ref : queue) {
        Behaviour* behaviour = ref.Get();
        if (!behaviour) {
            continue;
        }
        // Cleared even for a behaviour that is disabled by now, so that enabling it later can
        // queue it again.
        behaviour->m_startQueued = false;
        if (behaviour->m_running && !behaviour->m_started) {
            behaviour->m_started = true;
            CallHook(*behaviour, "Start", [&] { behaviour->Start(); });
        }
    }
}

std::shared_ptr<RoutineState> EngineState::StartRoutine(Behaviour& owner, Routine routine) {
    auto handle = routine.Release();
    if (!handle) {
        return nullptr;
    }
    auto state = std::make_shared<RoutineState>();
    state->root = handle;
    state->resumePoint = handle;
    state->owner = &owner;
    handle.promise().state = state.get();
    m_routines.push_back(state);
    Resume(*state);
    return state;
}

void EngineState::Resume(RoutineState& state) {
    state.wait = WaitKind::Running;
    // What the finished wait captured is let go now, on the main thread, not with the record.
    state.condition = nullptr;
    // While this is set, StopRoutine only notes the request, because destroying a coroutine that
    // is not suspended is undefined behaviour. A routine that stops itself is destroyed once it
    // next suspends, by the check at the end.
    state.resuming = true;
    Behaviour* owner = state.owner;
    ++m_hookDepth;
    state.resumePoint.resume();
    --m_hookDepth;
    state.resuming = false;
    if (state.wait == WaitKind::Done && state.error) {
        try {
            std::rethrow_exception(state.error);
        } catch (const std::exception& error) {
            Debug::LogException(DescribeHookError(*owner, "a routine", error.what()));
        } catch (...) {
            Debug::LogException(DescribeHookError(*owner, "a routine", "unknown exception"));
        }
    }
    if (state.stopRequested) {
        StopRoutine(state);
    }
}

void EngineState::StopRoutine(RoutineState& state) {
    state.stopRequested = true;
    if (!state.resuming && state.root) {
        // Frames are destroyed at once so their locals never outlive the owner.
        state.wait = WaitKind::Done;
        // The handle is emptied before the frame goes, so a destructor of one of its locals that
        // stops the routine again finds nothing to destroy.
        std::exchange(state.root, {}).destroy();
    }
}

void EngineState::RunRoutines(bool endOfFrame) {
    // Routines started or suspended during this pass are looked at in the next one.
    size_t count = m_routines.size();
    for (size_t i = 0; i < count; ++i) {
        // A share of its own keeps the record reachable when the resumed routine starts others and
        // the vector grows.
        auto state = m_routines[i];
        if (state->stopRequested || state->wait == WaitKind::Done || state->resuming) {
            continue;
        }
        bool due = false;
        switch (state->wait) {
            case WaitKind::EndOfFrame:
                due = endOfFrame;
                break;
            case WaitKind::NextFrame:
                // A wait whose frame is 7 is not due until frameCount reaches 8.
                due = !endOfFrame && state->frame < time.frameCount;
                break;
            case WaitKind::Seconds:
                due = !endOfFrame && state->frame < time.frameCount &&
                      time.now + kTimeEpsilon >= state->deadline;
                break;
            case WaitKind::RealSeconds:
                // Read from the clock itself, so neither the time scale nor the cap on delta
                // affects this wait.
                due = !endOfFrame && state->frame < time.frameCount &&
                      clock->Now() - time.startClock + kTimeEpsilon >= state->deadline;
                break;
            case WaitKind::Condition:
                if (!endOfFrame && state->frame < time.frameCount) {
                    ++m_hookDepth;
                    try {
                        due = state->condition();
                    } catch (const std::exception& error) {
                        Debug::LogException(
                            DescribeHookError(*state->owner, "a routine's wait", error.what()));
                        state->wait = WaitKind::Done;
                    }
                    --m_hookDepth;
                }
                break;
            default:
                break;
        }
        if (due) {
            Resume(*state);
        }
    }
    if (endOfFrame) {
        std::erase_if(m_routines, [](const std::shared_ptr<RoutineState>& state) {
            return state->wait == WaitKind::Done || state->stopRequested;
        });
    }
}

void EngineState::CancelInvokes(const Behaviour& owner, const std::string* key) {
    for (auto& entry : invokes) {
        if (entry.owner.Get() == &owner && (!key || entry.key == *key)) {
            // Only marked, since an action can call this while RunInvokes is indexing the list;
            // marked entries are swept at the end of that pass.
            entry.cancelled = true;
        }
    }
}

bool EngineState::HasInvoke(const Behaviour& owner, const std::string* key) const {
    return std::any_of(invokes.begin(), invokes.end(), [&](const InvokeEntry& entry) {
        return !entry.cancelled && entry.owner.Get() == &owner && (!key || entry.key == *key);
    });
}

void EngineState::RunInvokes() {
    size_t count = invokes.size();
    for (size_t i = 0; i < count; ++i) {
        auto& entry = invokes[i];
        Behaviour* owner = entry.owner.Get();
        if (!owner) {
            entry.cancelled = true;
        }
        if (entry.cancelled || entry.frame >= time.frameCount ||
            time.now + kTimeEpsilon < entry.due) {
            continue;
        }
        auto action = entry.action;  // the entry may move if the action adds invokes
        if (entry.rate < 0) {
            entry.cancelled = true;
        } else {
            // Added to the old due time, so late calls are caught up one per frame: with due 1.0
            // and rate 0.5, a frame at 2.0 calls once and sets 1.5, and the next frame calls
            // again.
            entry.due += entry.rate;
        }
        CallHook(*owner, "an invoke", [&] { action(); });
    }
    std::erase_if(invokes, [](const InvokeEntry& entry) { return entry.cancelled; });
}

void EngineState::ScheduleDestroy(Ref<Object> object, double delay) {
    m_destroys.push_back({std::move(object), time.now + std::max(0.0, delay)});
}

void EngineState::RunDestroys() {
    // Destroys requested by OnDestroy hooks of this pass that are already due run in it too.
    for (size_t i = 0; i < m_destroys.size(); ++i) {
        if (m_destroys[i].due > time.now + kTimeEpsilon) {
            continue;
        }
        Ref<Object> object = m_destroys[i].object;
        // The emptied reference marks the entry as done for the sweep below; the local copy is
        // used because a hook may schedule more and move the list.
        m_destroys[i].object.Reset();
        Object::DestroyImmediate(object.Get());
    }
    std::erase_if(m_destroys, [](const PendingDestroy& pending) { return !pending.object; });
}

// Keeps a removed object allocated while its own code may still be on the stack.
void EngineState::Bury(std::unique_ptr<Object> object) {
    m_buried.push_back(std::move(object));
}

void EngineState::ReleaseBuriedIfIdle() {
    if (m_hookDepth == 0 && !m_inFrame) {
        // Destructors of buried objects may bury more.
        while (!m_buried.empty()) {
            // Moved out first, so a Bury called from a destructor adds to a list that is not being
            // freed.
            auto buried = std::move(m_buried);
            m_buried.clear();
        }
    }
}

}  // namespace detail

Engine::Engine(EngineOptions options) {
    if (g_current) {
        throw std::logic_error("an engine is already running");
    }
    MainThread::BindToCurrentThread();
    Application::Configure(options.application);
    m_state = std::make_unique<detail::EngineState>(options);
    // The state must exist first, as CurrentState reaches it through this pointer.
    g_current = this;
    Scenes::Create("Main");
}

Engine::~Engine() {
    // g_current stays set during shutdown because teardown hooks still go through CurrentState.
    m_state->Shutdown();
    MainThread::Clear();
    g_current = nullptr;
}

bool Engine::Exists() {
    return g_current != nullptr;
}

Engine& Engine::Current() {
    if (!g_current) {
        throw std::logic_error("no engine is running");
    }
    return *g_current;
}

void Engine::RunFrame() {
    m_state->RunFrame();
}

void Engine::Step(double seconds) {
    GetManualClock().Advance(seconds);
    RunFrame();
}

int Engine::Run(RunLimits limits) {
    long frames = 0;
    double start = m_state->clock->Now();
    double nextFrame = start;
    while (!Application::IsQuitRequested()) {
        if (limits.frames && frames >= *limits.frames) {
            break;
        }
        if (limits.seconds && m_state->clock->Now() - start >= *limits.seconds) {
            break;
        }
        int rate = Application::TargetFrameRate();
        if (rate > 0) {
            m_state->clock->WaitUntil(nextFrame);
            // At 50 frames a second the slots are 0.02 apart. If a frame stalls until 3.00, the
            // following slot becomes 2.98 instead of staying far behind, so the loop owes about
            // one frame and does not rush through a hundred.
            nextFrame = std::max(nextFrame + 1.0 / rate, m_state->clock->Now() - 1.0 / rate);
        }
        RunFrame();
        ++frames;
    }
    return Application::ExitCode();
}

Clock& Engine::GetClock() {
    return *m_state->clock;
}

bool Engine::HasManualClock() const {
    return dynamic_cast<ManualClock*>(m_state->clock.get()) != nullptr;
}

ManualClock& Engine::GetManualClock() {
    auto* manual = dynamic_cast<ManualClock*>(m_state->clock.get());
    if (!manual) {
        throw std::logic_error("the engine runs on the real clock");
    }
    return *manual;
}

Engine::HookId Engine::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    auto id = m_state->nextHookId++;
    m_state->frameHooks.push_back({id, phase, std::move(hook)});
    return id;
}

void Engine::RemoveFrameHook(HookId id) {
    std::erase_if(m_state->frameHooks, [id](const auto& hook) { return hook.id == id; });
}

void Engine::NotifyApplicationPause(bool paused) {
    // Behaviours that are disabled or have not had Start yet are not told.
    m_state->ForEachRunning([&](Behaviour& b) {
        m_state->CallHook(b, "OnApplicationPause", [&] { b.OnApplicationPause(paused); });
    });
}

void Engine::NotifyApplicationFocus(bool focused) {
    m_state->ForEachRunning([&](Behaviour& b) {
        m_state->CallHook(b, "OnApplicationFocus", [&] { b.OnApplicationFocus(focused); });
    });
}

void Engine::ScheduleDestroy(Ref<Object> object, float delaySeconds) {
    m_state->ScheduleDestroy(std::move(object), delaySeconds);
}

}  // namespace engine
