#pragma once

namespace lua {
class State;
}

namespace Tessel {

// The whole script-facing catalogue: every folder's registration, called in one place.
void RegisterCatalogue(lua::State& state);

// Each folder's lua_bindings.cpp.
void RegisterScriptBindings(lua::State& state);
void RegisterNetBindings(lua::State& state);
void RegisterUtilBindings(lua::State& state);
void RegisterFrameBindings(lua::State& state);

}  // namespace Tessel
