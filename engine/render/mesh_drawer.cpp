/*
 * Registers each mesh drawer as it is constructed and picks out those that can draw now.
 * References that have gone null are purged on each construction and each query, and erasing keeps
 * the rest in creation order.
 */
#include "engine/render/mesh_drawer.h"

#include "engine/core/game_object.h"

namespace engine {
namespace {

std::vector<Ref<MeshDrawer>>& MadeDrawers() {
    static std::vector<Ref<MeshDrawer>> drawers;
    return drawers;
}

}  // namespace

MeshDrawer::MeshDrawer() {
    std::erase_if(MadeDrawers(), [](const Ref<MeshDrawer>& ref) { return !ref; });
    MadeDrawers().emplace_back(this);
}

const Mesh* MeshDrawer::DrawnMesh() const {
    const auto* holder = GetGameObject().GetComponent<MeshHolder>();
    return holder && !holder->IsDestroyed() ? holder->GetMesh().get() : nullptr;
}

std::vector<MeshDrawer*> MeshDrawer::Drawable() {
    std::erase_if(MadeDrawers(), [](const Ref<MeshDrawer>& ref) { return !ref; });
    std::vector<MeshDrawer*> drawable;
    for (const Ref<MeshDrawer>& ref : MadeDrawers()) {
        MeshDrawer* drawer = ref.Get();
        if (!drawer || !drawer->Enabled() || !drawer->GetGameObject().ActiveInHierarchy()) {
            continue;
        }
        const Mesh* mesh = drawer->DrawnMesh();
        // A mesh without indices has no triangles, so its drawer is left out just like one without
        // a mesh.
        if (mesh && !mesh->indices.empty()) {
            drawable.push_back(drawer);
        }
    }
    return drawable;
}

}  // namespace engine
