#include "engine/ui/draw_order.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace engine {
namespace {

bool SortsOnItsOwn(const GameObject& object) {
    for (Canvas* canvas : object.GetComponents<Canvas>()) {
        if (canvas->IsActiveAndEnabled() && canvas->OverrideSorting()) {
            return true;
        }
    }
    return false;
}

void CollectGraphics(const Transform& transform, std::vector<Graphic*>& out, bool top) {
    const GameObject& object = transform.GetGameObject();
    if (!object.ActiveInHierarchy() || (!top && SortsOnItsOwn(object))) {
        return;
    }
    for (Graphic* graphic : object.GetComponents<Graphic>()) {
        if (graphic->IsActiveAndEnabled()) {
            out.push_back(graphic);
        }
    }
    for (int i = 0; i < transform.ChildCount(); ++i) {
        CollectGraphics(*transform.GetChild(i), out, false);
    }
}

}  // namespace

std::vector<CanvasTurn> CanvasTurnsInDrawOrder() {
    std::vector<CanvasTurn> turns;
    for (Canvas* canvas : Canvas::ActiveCanvases()) {
        Canvas* root = canvas->RootCanvas();
        if (root->RenderMode() != CanvasRenderMode::World &&
            (root == canvas || canvas->OverrideSorting())) {
            turns.push_back({canvas, {}});
        }
    }
    std::stable_sort(turns.begin(), turns.end(), [](const CanvasTurn& a, const CanvasTurn& b) {
        return a.canvas->EffectiveSortingOrder() < b.canvas->EffectiveSortingOrder();
    });
    for (CanvasTurn& turn : turns) {
        CollectGraphics(turn.canvas->GetTransform(), turn.graphics, true);
    }
    return turns;
}

}  // namespace engine
