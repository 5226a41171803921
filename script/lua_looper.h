#pragma once

#include "engine/core/component.h"
#include "lua/function.h"
#include "lua/value.h"

namespace lua {
class State;
}

namespace Tessel {

// The per-frame driver: raises the script-side events UpdateBeat (with the frame time and the
// unscaled frame time), LateUpdateBeat and FixedUpdateBeat. The events are fetched when it
// starts; an event the scripts do not define is skipped.
class LuaLooper : public engine::Behaviour {
  public:
    void SetState(lua::State& state) { m_state = &state; }

  protected:
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override;

  private:
    struct Beat {
        lua::Value event;
        lua::Function call;
    };
    Beat Fetch(const char* name) const;
    static void Raise(const Beat& beat);
    static void Raise(const Beat& beat, float deltaTime, float unscaledDeltaTime);

    lua::State* m_state = nullptr;
    Beat m_update;
    Beat m_lateUpdate;
    Beat m_fixedUpdate;
    bool m_fetched = false;
};

}  // namespace Tessel
