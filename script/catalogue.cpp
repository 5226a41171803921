#include "script/catalogue.h"

namespace Tessel {

// Base classes first: the engine's Object, Component and Behaviour, then the frame's Base,
// Manager and View, then every shell class.
void RegisterCatalogue(lua::State& state) {
    RegisterEngineBindings(state);
    RegisterFrameBindings(state);
    RegisterScriptBindings(state);
    RegisterNetBindings(state);
    RegisterUtilBindings(state);
    RegisterResourcesBindings(state);
    RegisterPlatformBindings(state);
    RegisterUiBindings(state);
}

}  // namespace Tessel
