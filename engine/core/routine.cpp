/*
 * Ties routines to the running engine: notes the frame in which a wait began, reads the clocks
 * that deadlines are measured on, and frees coroutine frames.
 */
#include "engine/core/routine.h"

#include "engine/core/engine_state.h"

namespace engine {
namespace detail {

RoutineState::~RoutineState() {
    // Destroying the root also frees nested routines, because the ChildAwaiter in a parent's frame
    // owns the child.
    if (root) {
        root.destroy();
    }
}

void RoutineState::Suspend(WaitKind kind) {
    wait = kind;
    auto* engine = CurrentStateOrNull();
    frame = engine ? engine->time.frameCount : 0;
}

double ScaledTimeNow() {
    auto* engine = CurrentStateOrNull();
    return engine ? engine->time.now : 0.0;
}

double RealTimeNow() {
    auto* engine = CurrentStateOrNull();
    return engine ? engine->clock->Now() - engine->time.startClock : 0.0;
}

}  // namespace detail

bool Coroutine::IsDone() const {
    auto state = m_state.lock();
    return !state || state->wait == detail::WaitKind::Done || state->stopRequested;
}

}  // namespace engine
