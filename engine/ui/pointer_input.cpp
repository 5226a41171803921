/*
 * Queues pointer signals between frames and hands them to the router in one batch through TakeAll.
 * Each press goes into two lists: the signal queue that TakeAll empties, and a press list that the
 * BeginFrame hook turns into the current frame's presses. PressesThisFrame therefore still answers
 * after the queue has been taken.
 */
#include "engine/ui/pointer_input.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/ui/input_router.h"

namespace engine {
namespace {

std::weak_ptr<PointerInput>& Installed() {
    // Weak, so an instance released with its engine's hooks is not kept alive, and the next
    // Current() builds a new one.
    static std::weak_ptr<PointerInput> installed;
    return installed;
}

// Runs before anything is queued, so a refused signal leaves both lists as they were.
PointerSignal Checked(PointerAction action, int pointerId, Vector2 position, Vector2 scroll) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(scroll.x) ||
        !std::isfinite(scroll.y)) {
        throw ArgumentError("pointer " + std::to_string(pointerId) +
                            ": positions and scroll amounts must be finite numbers");
    }
    return {action, pointerId, position, scroll};
}

}  // namespace

PointerInput& PointerInput::Current() {
    if (auto existing = Installed().lock()) {
        return *existing;
    }
    // The hook holds the instance, so it goes when the engine drops its hooks.
    auto input = std::make_shared<PointerInput>();
    Engine::Current().AddFrameHook(FramePhase::BeginFrame, [input] {
        // A press fed during frame 4 waits in m_newPresses, is reported throughout frame 5 and is
        // replaced when frame 6 begins.
        input->m_framePresses = std::exchange(input->m_newPresses, {});
        if (!InputRouter::Current()) {
            // Only the queue is dropped; the presses just moved are still reported without a
            // router.
            input->m_signals.clear();
        }
    });
    Installed() = input;
    return *input;
}

void PointerInput::Press(Vector2 screen, int pointerId) {
    m_signals.push_back(Checked(PointerAction::Press, pointerId, screen, {}));
    m_newPresses.push_back(m_signals.back());
}

void PointerInput::Move(Vector2 screen, int pointerId) {
    m_signals.push_back(Checked(PointerAction::Move, pointerId, screen, {}));
}

void PointerInput::Release(Vector2 screen, int pointerId) {
    m_signals.push_back(Checked(PointerAction::Release, pointerId, screen, {}));
}

void PointerInput::Scroll(Vector2 screen, Vector2 delta, int pointerId) {
    m_signals.push_back(Checked(PointerAction::Scroll, pointerId, screen, delta));
}

void PointerInput::Tap(Vector2 screen, int pointerId) {
    // One check covers both halves, so a refused tap cannot leave a press without its release.
    PointerSignal press = Checked(PointerAction::Press, pointerId, screen, {});
    m_signals.push_back(press);
    m_newPresses.push_back(press);
    press.action = PointerAction::Release;
    m_signals.push_back(press);
}

std::vector<Vector2> PointerInput::PressesThisFrame(int pointerId) const {
    std::vector<Vector2> presses;
    for (const PointerSignal& press : m_framePresses) {
        if (press.pointerId == pointerId) {
            presses.push_back(press.position);
        }
    }
    return presses;
}

std::vector<PointerSignal> PointerInput::TakeAll() {
    return std::exchange(m_signals, {});
}

}  // namespace engine
