/*
 * Sets the mesh drawer's sorting once, at start; later changes to `layer` or to the canvas's order
 * are not followed.
 */
#include "ui/eff_layer.h"

#include "engine/core/errors.h"
#include "engine/render/mesh_drawer.h"
#include "engine/ui/canvas.h"

namespace Tessel {

void EffLayer::Start() {
    auto* drawer = GetComponent<engine::MeshDrawer>();
    if (drawer) {
        drawer->SetSortingLayerName("Front");
        drawer->SetSortingOrder(layer);
    }
    if (!canvasObj) {
        return;
    }
    // Without a canvas a missing drawer is accepted; it is an error only once `canvasObj` asks for
    // a placement.
    if (!drawer) {
        throw engine::MissingReferenceError("EffLayer on '" + Name() +
                                            "' has no mesh drawer to place above a canvas");
    }
    auto* canvas = canvasObj->GetComponent<engine::Canvas>();
    if (!canvas) {
        throw engine::MissingReferenceError("EffLayer on '" + Name() + "': '" + canvasObj->Name() +
                                            "' has no canvas");
    }
    // Replaces the order taken from `layer`: a canvas drawing at 10 gives 11.
    drawer->SetSortingOrder(canvas->EffectiveSortingOrder() + 1);
}

}  // namespace Tessel
