/*
 * Installs two global callbacks that connect the recycling lists to the application. A request for
 * a cell template goes to the resource manager, whose result is checked and turned into a pool; a
 * row request goes straight to a script function. Failures in the template path are logged and
 * leave the pool uncreated.
 */
#include "ui/recycle_list_hooks.h"

#include <memory>
#include <string>

#include "engine/assets/object_template.h"
#include "engine/core/debug.h"
#include "engine/recycle/cell_pool.h"
#include "engine/recycle/recycling_list.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "resources/resource_manager.h"
#include "util/util.h"

namespace Tessel {

void InstallRecycleListHooks() {
    engine::CellPools::Global().SetTemplateLoader(
        [](engine::CellPools& pools, const std::string& name, engine::CellPoolSettings settings) {
            auto* resources =
                AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
            if (!resources) {
                engine::Debug::LogError("No ResourceManager to load the cell pool '" + name + "'");
                return;
            }
            // The inner callback copies name and settings but holds pools by reference, so pools
            // must still exist when it runs.
            resources->LoadObjectAssetSync(
                name, [&pools, name, settings](const std::shared_ptr<engine::Object>& loaded) {
                    auto cellTemplate = std::dynamic_pointer_cast<engine::ObjectTemplate>(loaded);
                    // The cast yields null for a null result as well as for an asset of another
                    // type, so both end in this error.
                    if (!cellTemplate) {
                        engine::Debug::LogError("The cell pool '" + name +
                                                "' was given an asset that is not a scene object");
                        return;
                    }
                    pools.CreatePool(name, std::move(cellTemplate), settings);
                });
        });
    engine::RecyclingList::SetRequestHook([](const std::string& name, int end) {
        Util::CallMethod("Game", "ScrollRequestCallback", name, end);
    });
}

}  // namespace Tessel
