/*
 * Keeps a list of the enabled animators and moves each one's state time on once a frame from a
 * single Animation hook. Controller changes and Play both go through Enter, which sets the state,
 * its starting time and the frame it was entered in. Advance checks that frame number before it
 * adds any time.
 */
#include "engine/render/animator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/core/time.h"

namespace engine {
namespace {

// Enabled animators in the order they were enabled; disabling (and destroying) removes them.
std::vector<Animator*>& EnabledAnimators() {
    static std::vector<Animator*> animators;
    return animators;
}

}  // namespace

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    m_controller = std::move(controller);
    // Enter must follow the controller swap at once, because m_state may still point into the
    // controller just released.
    Enter(m_controller ? m_controller->FindState(m_controller->DefaultState()) : nullptr);
}

void Animator::SetSpeed(float speed) {
    if (!std::isfinite(speed)) {
        throw ArgumentError("an animator's speed must be a finite number");
    }
    // The state time stays as it is, so turning the speed negative at time 0 leaves the state at 0
    // until it is entered again.
    m_speed = speed;
}

void Animator::Play(std::string_view state) {
    const AnimatorState* found = m_controller ? m_controller->FindState(state) : nullptr;
    if (!found) {
        Debug::LogWarning("Animator '" + Name() + "' has no state named '" + std::string(state) +
                          "'; it keeps " +
                          (m_state ? "playing '" + m_state->name + "'" : "no state"));
        return;
    }
    Enter(found);
}

const std::string& Animator::StateName() const {
    static const std::string none;
    return m_state ? m_state->name : none;
}

float Animator::NormalizedTime() const {
    return m_state ? static_cast<float>(m_stateTime / m_state->length) : 0.0f;
}

void Animator::Enter(const AnimatorState* state) {
    m_state = state;
    m_stateTime = state && m_speed < 0 ? state->length : 0.0;
    m_enteredFrame = Engine::Exists() ? Time::FrameCount() : 0;
}

void Animator::Advance(float seconds) {
    if (!m_state || m_enteredFrame >= Time::FrameCount()) {
        return;
    }
    // Only the lower end is clamped: at 0.1 s with speed -1, a 0.5 s frame gives -0.4, stored as
    // 0.
    m_stateTime = std::max(0.0, m_stateTime + static_cast<double>(seconds) * m_speed);
}

void Animator::OnEnable() {
    EnsureFrameHook();
    EnabledAnimators().push_back(this);
}

void Animator::OnDisable() {
    std::erase(EnabledAnimators(), this);
}

// One Animation hook per running engine: a stopped engine drops its hooks, and the token with
// them.
void Animator::EnsureFrameHook() {
    // The hook's capture holds the only lasting reference to the token, so this weak pointer
    // expires when the hook is dropped and the next enable installs a new one.
    static std::weak_ptr<int> installed;
    if (!installed.expired()) {
        return;
    }
    auto token = std::make_shared<int>(0);
    Engine::Current().AddFrameHook(FramePhase::Animation, [token] { AdvanceAll(); });
    installed = token;
}

void Animator::AdvanceAll() {
    const float delta = Time::DeltaTime();
    // Advance must not enable or disable animators, since that would change the vector during this
    // loop.
    for (Animator* animator : EnabledAnimators()) {
        animator->Advance(delta);
    }
}

}  // namespace engine
