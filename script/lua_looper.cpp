/*
 * Start looks up the script events and the function that raises each, and the frame callbacks then
 * call through those handles. OnDestroy empties the handles and forgets the state.
 */
#include "script/lua_looper.h"

#include <string>

#include "engine/core/time.h"
#include "lua/state.h"

namespace Tessel {

// With a null or closed state, or a nil global, `call` stays empty and Raise skips the Beat.
// "UpdateBeat" looks up the function "UpdateBeat.Call".
LuaLooper::Beat LuaLooper::Fetch(const char* name) const {
    Beat beat;
    if (!m_state || !m_state->IsOpen()) {
        return beat;
    }
    beat.event = m_state->GetGlobal(name);
    if (!beat.event.IsNil()) {
        beat.call = m_state->GetFunction(std::string(name) + ".Call");
    }
    return beat;
}

void LuaLooper::Start() {
    m_update = Fetch("UpdateBeat");
    m_lateUpdate = Fetch("LateUpdateBeat");
    m_fixedUpdate = Fetch("FixedUpdateBeat");
    m_fetched = true;
}

void LuaLooper::Raise(const Beat& beat) {
    if (beat.call.IsValid()) {
        // The event goes in first, as self does in `UpdateBeat:Call()`.
        beat.call.Call(beat.event);
    }
}

void LuaLooper::Raise(const Beat& beat, float deltaTime, float unscaledDeltaTime) {
    if (beat.call.IsValid()) {
        beat.call.Call(beat.event, deltaTime, unscaledDeltaTime);
    }
}

void LuaLooper::Update() {
    Raise(m_update, engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
}

void LuaLooper::LateUpdate() {
    Raise(m_lateUpdate);
}

void LuaLooper::FixedUpdate() {
    // Fixed steps come before Start in a frame; the first frame's steps have no events yet.
    if (m_fetched) {
        Raise(m_fixedUpdate);
    }
}

void LuaLooper::OnDestroy() {
    m_update = {};
    m_lateUpdate = {};
    m_fixedUpdate = {};
    m_state = nullptr;
}

}  // namespace Tessel
