/*
 * Implements the lifecycle of scene components, from activation to teardown. RefreshActivation
 * compares what should run with what does and calls Awake, OnEnable or OnDisable to close the gap;
 * Teardown runs the closing hooks and drops routines, invokes and receivers. The engine state
 * keeps the routines and invokes, and a behaviour holds only weak links to its routines. Hooks may
 * change the very state being updated, so flags are set before the hook that goes with them is
 * called.
 */
#include "engine/core/component.h"

#include "engine/core/debug.h"
#include "engine/core/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

Transform& Component::GetTransform() const {
    return m_gameObject->GetTransform();
}

void Component::SendMessage(std::string_view method, const MessageArgument& argument,
                            SendMessageOptions options) const {
    m_gameObject->SendMessage(method, argument, options);
}

void Component::SetName(std::string name) {
    m_gameObject->SetName(std::move(name));
}

void Component::Teardown() {
    MarkDestroyed();
}

void Component::DestroyNow() {
    if (IsDestroyed()) {
        return;
    }
    Teardown();
    m_gameObject->RemoveComponent(this);
}

Behaviour::~Behaviour() {
    // A behaviour freed without teardown (its object's destructor) still must not leave
    // routines behind.
    StopRoutines();
}

void Behaviour::SetEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    if (!IsDestroyed()) {
        RefreshActivation();
    }
}

void Behaviour::RefreshActivation() {
    auto& engine = detail::CurrentState();
    if (m_tornDown || IsDestroyed()) {
        return;
    }
    bool objectActive = GetGameObject().ActiveInHierarchy() && !GetGameObject().m_destroying;
    if (objectActive && !m_awoken) {
        // Set first, so a refresh caused by Awake itself, such as SetEnabled(false) inside it,
        // does not call Awake twice.
        m_awoken = true;
        engine.CallHook(*this, "Awake", [this] { Awake(); });
        // Awake may destroy or deactivate its object, so both are looked at again before enabling.
        if (m_tornDown || IsDestroyed()) {
            return;
        }
        objectActive = GetGameObject().ActiveInHierarchy() && !GetGameObject().m_destroying;
    }
    bool shouldRun = objectActive && m_enabled;
    if (shouldRun == m_running) {
        return;
    }
    // Changed before the hooks: if OnEnable calls SetEnabled(false), the nested refresh sees a
    // running behaviour and takes it through OnDisable.
    m_running = shouldRun;
    if (shouldRun) {
        engine.AddRunning(*this);
        engine.QueueStart(*this);
        engine.CallHook(*this, "OnEnable", [this] { OnEnable(); });
    } else {
        engine.RemoveRunning(*this);
        if (!objectActive) {
            StopRoutines();
        }
        engine.CallHook(*this, "OnDisable", [this] { OnDisable(); });
    }
}

void Behaviour::Teardown() {
    if (m_tornDown) {
        return;
    }
    auto& engine = detail::CurrentState();
    if (m_running) {
        m_running = false;
        engine.RemoveRunning(*this);
        engine.CallHook(*this, "OnDisable", [this] { OnDisable(); });
    }
    // Raised between the two hooks: from OnDestroy, StartCoroutine is refused and SetEnabled
    // brings no further hooks, while invokes added there are cancelled just below.
    m_tornDown = true;
    if (m_awoken) {
        engine.CallHook(*this, "OnDestroy", [this] { OnDestroy(); });
    }
    StopRoutines();
    engine.CancelInvokes(*this, nullptr);
    m_receivers.clear();
    MarkDestroyed();
}

void Behaviour::StopRoutines() {
    // The destructor may run with no engine left, where CurrentState would throw, so a missing
    // engine is allowed here.
    auto* engine = detail::CurrentStateOrNull();
    for (auto& weak : m_routines) {
        if (auto state = weak.lock(); state && engine) {
            engine->StopRoutine(*state);
        }
    }
    m_routines.clear();
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
    if (IsDestroyed() || m_tornDown || !GetGameObject().ActiveInHierarchy()) {
        Debug::LogError("Coroutine couldn't be started because the game object '" + Name() +
                        "' is inactive");
        return {};
    }
    // Finished routines leave expired links behind, as the engine drops their records at the end
    // of a frame; clearing them here keeps the list from growing with every start.
    std::erase_if(m_routines, [](const auto& weak) { return weak.expired(); });
    auto state = detail::CurrentState().StartRoutine(*this, std::move(routine));
    if (!state) {
        return {};
    }
    m_routines.push_back(state);
    return Coroutine(state);
}

void Behaviour::StopCoroutine(const Coroutine& coroutine) {
    auto state = coroutine.Lock();
    // A handle to another behaviour's routine is ignored.
    if (state && state->owner == this) {
        detail::CurrentState().StopRoutine(*state);
    }
}

void Behaviour::StopAllCoroutines() {
    StopRoutines();
}

void Behaviour::Invoke(std::string key, std::function<void()> action, float delaySeconds) {
    auto& engine = detail::CurrentState();
    // A rate of -1 marks a single call. The frame number keeps the invoke out of the frame that
    // made it: with no delay, one made in frame 10 runs in frame 11.
    engine.AddInvoke({this, std::move(key), std::move(action), engine.time.now + delaySeconds, -1,
                      engine.time.frameCount});
}

void Behaviour::InvokeRepeating(std::string key, std::function<void()> action, float delaySeconds,
                                float rateSeconds) {
    if (rateSeconds <= 0) {
        Debug::LogError("InvokeRepeating '" + key + "' needs a repeat rate above zero");
        return;
    }
    auto& engine = detail::CurrentState();
    engine.AddInvoke({this, std::move(key), std::move(action), engine.time.now + delaySeconds,
                      rateSeconds, engine.time.frameCount});
}

void Behaviour::CancelInvoke() {
    detail::CurrentState().CancelInvokes(*this, nullptr);
}

void Behaviour::CancelInvoke(std::string_view key) {
    std::string name(key);
    detail::CurrentState().CancelInvokes(*this, &name);
}

bool Behaviour::IsInvoking() const {
    return detail::CurrentState().HasInvoke(*this, nullptr);
}

bool Behaviour::IsInvoking(std::string_view key) const {
    std::string name(key);
    return detail::CurrentState().HasInvoke(*this, &name);
}

void Behaviour::ListenMessage(std::string name,
                              std::function<void(const MessageArgument&)> receiver) {
    m_receivers.insert_or_assign(std::move(name), std::move(receiver));
}

bool Behaviour::ReceiveMessage(std::string_view name, const MessageArgument& argument) {
    auto found = m_receivers.find(name);
    if (found == m_receivers.end()) {
        return false;
    }
    // Copied because the receiver may call ListenMessage for its own name and replace the function
    // being run.
    auto receiver = found->second;
    detail::CurrentState().CallHook(*this, "a message receiver", [&] { receiver(argument); });
    return true;
}

}  // namespace engine
