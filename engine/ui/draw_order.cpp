/*
 * Builds one view's canvas turns in draw order. It picks the canvases that start a turn and belong
 * to the view, sorts them, then walks each one's hierarchy depth first to fill its lists.
 * Graphics, mask nesting and clip indices grow in step, and clips and masks refer to entries by
 * index, because the vectors may reallocate during the walk.
 */
#include "engine/ui/draw_order.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_clip.h"
#include "engine/ui/stencil_mask.h"

namespace engine {
namespace {

// Marks where an enclosing turn stops. A disabled canvas with the override set doesn't count, so
// its graphics stay in the enclosing turn.
bool SortsOnItsOwn(const GameObject& object) {
    for (Canvas* canvas : object.GetComponents<Canvas>()) {
        if (canvas->IsActiveAndEnabled() && canvas->OverrideSorting()) {
            return true;
        }
    }
    return false;
}

// Adds the object's enabled clips below `clip` and returns the innermost.
int AddClips(const GameObject& object, CanvasTurn& turn, int clip) {
    for (RectClip* found : object.GetComponents<RectClip>()) {
        if (found->IsActiveAndEnabled()) {
            // Several clips on one object chain: starting from -1 with no clips yet, two enabled
            // ones become {first, -1} and {second, 0}, and 1 is returned.
            turn.clips.push_back({found, clip});
            clip = static_cast<int>(turn.clips.size()) - 1;
        }
    }
    return clip;
}

// Nesting and clip go by value, so what an object adds reaches its descendants but not its
// siblings.
void Collect(const Transform& transform, CanvasTurn& turn, bool top, int nesting, int clip) {
    const GameObject& object = transform.GetGameObject();
    // The top canvas skips the sorting test, which would otherwise end its own turn at once.
    if (!object.ActiveInHierarchy() || (!top && SortsOnItsOwn(object))) {
        return;
    }
    clip = AddClips(object, turn, clip);
    StencilMask* mask = StencilMask::MaskingOn(object);
    if (mask) {
        ++nesting;
    }
    const int first = static_cast<int>(turn.graphics.size());
    for (Graphic* graphic : object.GetComponents<Graphic>()) {
        if (graphic->IsActiveAndEnabled()) {
            turn.graphics.push_back(graphic);
            turn.maskNesting.push_back(nesting);
            turn.clipIndex.push_back(clip);
        }
    }
    // A masking mask has a graphic on its object: the first one added is the mask's.
    const size_t maskIndex = turn.masks.size();
    if (mask) {
        // Pushed before the children are walked, so an outer mask precedes the inner ones; the end
        // is filled in afterwards. A mask whose graphic is at 3, with two more below it, ends up
        // with graphic 3 and end 6.
        turn.masks.push_back({mask, first, 0});
    }
    for (int i = 0; i < transform.ChildCount(); ++i) {
        Collect(*transform.GetChild(i), turn, false, nesting, clip);
    }
    if (mask) {
        turn.masks[maskIndex].end = static_cast<int>(turn.graphics.size());
    }
}

// The clips above the turn's canvas, outermost first.
int AddEnclosingClips(const Transform& canvas, CanvasTurn& turn) {
    std::vector<const GameObject*> ancestors;
    for (const Transform* t = canvas.Parent(); t; t = t->Parent()) {
        ancestors.push_back(&t->GetGameObject());
    }
    int clip = -1;
    // Gathered innermost first, so walked backwards: each clip's enclosing index then already
    // exists.
    for (auto object = ancestors.rbegin(); object != ancestors.rend(); ++object) {
        clip = AddClips(**object, turn, clip);
    }
    return clip;
}

bool DrawnBy(const Canvas& root, const Camera* camera) {
    switch (root.RenderMode()) {
        case CanvasRenderMode::ScreenOverlay:
            return camera == nullptr;
        case CanvasRenderMode::ScreenCamera:
            return root.WorldCamera() == camera;
        case CanvasRenderMode::World:
            return camera && camera->SeesLayer(root.GetGameObject().Layer());
    }
    return false;
}

}  // namespace

std::vector<CanvasTurn> CanvasTurnsInDrawOrder(const Camera* camera) {
    std::vector<CanvasTurn> turns;
    for (Canvas* canvas : Canvas::ActiveCanvases()) {
        Canvas* root = canvas->RootCanvas();
        // The root decides the view, even for a nested canvas that takes its own turn.
        if ((root == canvas || canvas->OverrideSorting()) && DrawnBy(*root, camera)) {
            turns.push_back({canvas, {}, {}, {}, {}, {}});
        }
    }
    // Must be stable: canvases of equal order keep their order from ActiveCanvases.
    std::stable_sort(turns.begin(), turns.end(), [](const CanvasTurn& a, const CanvasTurn& b) {
        return a.canvas->EffectiveSortingOrder() < b.canvas->EffectiveSortingOrder();
    });
    for (CanvasTurn& turn : turns) {
        const Transform& top = turn.canvas->GetTransform();
        Collect(top, turn, true, 0, AddEnclosingClips(top, turn));
    }
    return turns;
}

}  // namespace engine
