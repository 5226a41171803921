#include "script/catalogue.h"

namespace Tessel {

void RegisterCatalogue(lua::State& state) {
    RegisterScriptBindings(state);
}

}  // namespace Tessel
