#include <optional>

#include "engine/core/application.h"
#include "lua/class.h"
#include "lua/state.h"
#include "script/catalogue.h"

namespace Tessel {

void RegisterScriptBindings(lua::State& state) {
    lua::Class<engine::Application>(state, "Application")
        .StaticFunction("Quit", [](std::optional<int> exitCode) {
            engine::Application::Quit(exitCode.value_or(0));
        });
}

}  // namespace Tessel
