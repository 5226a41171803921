#include "script/catalogue.h"

namespace Tessel {

void RegisterCatalogue(lua::State& state) {
    RegisterScriptBindings(state);
    RegisterNetBindings(state);
    RegisterUtilBindings(state);
    RegisterFrameBindings(state);
}

}  // namespace Tessel
