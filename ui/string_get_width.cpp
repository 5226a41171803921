/*
 * Asks the ResourceManager for the font at start and relies on the load itself for the effect,
 * keeping nothing in this component.
 */
#include "ui/string_get_width.h"

#include <memory>

#include "engine/core/debug.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "resources/resource_manager.h"

namespace Tessel {

void StringGetWidth::Start() {
    auto* resources = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!resources) {
        engine::Debug::LogWarning("StringGetWidth: no ResourceManager to load the font with");
        return;
    }
    // The empty callback drops the loaded object.
    resources->LoadObjectAssetSync(kFontPath, [](const std::shared_ptr<engine::Object>&) {});
}

}  // namespace Tessel
