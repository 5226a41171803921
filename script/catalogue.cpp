#include "script/catalogue.h"

namespace Tessel {

// Base classes first: the frame's Base, Manager and View come before every manager.
void RegisterCatalogue(lua::State& state) {
    RegisterFrameBindings(state);
    RegisterScriptBindings(state);
    RegisterNetBindings(state);
    RegisterUtilBindings(state);
}

}  // namespace Tessel
