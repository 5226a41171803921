#include "resources/shell_components.h"

#include <mutex>

#include "engine/assets/component_registry.h"
#include "frame/main.h"
#include "ui/ui_components.h"
#include "util/game_utils.h"

namespace Tessel {

void RegisterShellComponents() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = engine::ComponentRegistry::Global();
        registry.Register<Main>("Tessel.Main", {}, {});
        registry.Register<GameUtils>("GameUtils", {}, {});
        RegisterUiComponents();
    });
}

}  // namespace Tessel
