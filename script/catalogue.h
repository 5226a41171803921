#pragma once

namespace lua {
class State;
}

namespace Tessel {

// The whole script-facing catalogue: every folder's registration, called in one place.
void RegisterCatalogue(lua::State& state);

// Each folder's lua_bindings.cpp.
// The engine classes scripts see (objects, components, transforms, time, application, ...).
void RegisterEngineBindings(lua::State& state);
void RegisterScriptBindings(lua::State& state);
void RegisterNetBindings(lua::State& state);
void RegisterUtilBindings(lua::State& state);
void RegisterFrameBindings(lua::State& state);
void RegisterResourcesBindings(lua::State& state);
void RegisterPlatformBindings(lua::State& state);
void RegisterUiBindings(lua::State& state);

}  // namespace Tessel
