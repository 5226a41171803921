/*
 * Finds the graphics under a screen point in two passes. ScreenTurns lists the canvas turns in
 * draw order; HitTest walks them backwards, collects candidates by geometry and group state, and
 * then lets the pointer filters refuse them until the limit is reached. The public functions
 * differ only in the subtree and the limit they pass. Candidates keep the order of the first pass,
 * so the hits come out topmost first without sorting.
 */
#include "engine/ui/canvas_hit_test.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/draw_order.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_filter.h"

namespace engine {
namespace {

// A graphic that passed the first pass, held by Ref so the second pass can tell when a filter
// asked earlier has destroyed it.
struct Candidate {
    Ref<Graphic> graphic;
    Ref<Camera> camera;
    int sortingOrder;
    int depth;
};

// An object counts as below itself, so a graphic on the canvas's own object is kept by
// HitTestCanvas.
bool IsBelow(const Transform& transform, const Transform& ancestor) {
    for (const Transform* t = &transform; t; t = t->Parent()) {
        if (t == &ancestor) {
            return true;
        }
    }
    return false;
}

// Stops at the first filter that refuses; a graphic with no filters above it is accepted.
bool FiltersAccept(const Graphic& graphic, Vector2 screen, const Camera* camera) {
    for (const Transform* t = &graphic.GetTransform(); t; t = t->Parent()) {
        // The filters are gathered into Refs before the first is asked, since a filter's code may
        // remove components while the loop runs; one that is gone by its turn comes back null and
        // is skipped.
        std::vector<Ref<Component>> filters;
        for (PointerFilter* filter : t->GetGameObject().GetComponents<PointerFilter>()) {
            filters.emplace_back(dynamic_cast<Component*>(filter));
        }
        for (const Ref<Component>& ref : filters) {
            // A filter may be a plain component, which counts while its object is active.
            Component* component = ref.Get();
            // Casting a null pointer gives null, so the null test can wait for the next line.
            const auto* behaviour = dynamic_cast<const Behaviour*>(component);
            if (!component || (behaviour && !behaviour->IsActiveAndEnabled())) {
                continue;
            }
            // A filter that fails has no say: the graphic takes the point as a plain one would.
            auto* filter = dynamic_cast<PointerFilter*>(component);
            try {
                if (!filter->IsRaycastLocationValid(screen, camera)) {
                    return false;
                }
            } catch (const std::exception& error) {
                Debug::LogException("pointer filter on '" + component->Name() +
                                    "': " + error.what());
            }
        }
    }
    return true;
}

// The turns drawn on the screen, in the order drawn: those of the cameras without a target
// texture, world canvases left out, then the overlay's.
std::vector<CanvasTurn> ScreenTurns() {
    std::vector<CanvasTurn> turns;
    for (const Camera* camera : Camera::AllCameras()) {
        if (camera->TargetTexture()) {
            continue;
        }
        for (CanvasTurn& turn : CanvasTurnsInDrawOrder(camera)) {
            // The root's mode decides, so the turn of a canvas nested in a world canvas is left
            // out with it.
            if (turn.canvas->RootCanvas()->RenderMode() != CanvasRenderMode::World) {
                turns.push_back(std::move(turn));
            }
        }
    }
    for (CanvasTurn& turn : CanvasTurnsInDrawOrder(nullptr)) {
        turns.push_back(std::move(turn));
    }
    return turns;
}

// Stops after `limit` hits.
std::vector<CanvasHit> HitTest(Vector2 screen, const Transform* within, size_t limit) {
    // The geometric tests first, for every turn; the filters after, since they may run script
    // code that changes the scene.
    std::vector<Candidate> candidates;
    std::vector<CanvasTurn> turns = ScreenTurns();
    for (auto turn = turns.rbegin(); turn != turns.rend(); ++turn) {
        Camera* camera = turn->canvas->ScreenCamera();
        int sortingOrder = turn->canvas->EffectiveSortingOrder();
        // Signed, so the count can pass 0 and end; an empty turn starts at -1 and runs no step.
        for (int depth = static_cast<int>(turn->graphics.size()) - 1; depth >= 0; --depth) {
            Graphic* graphic = turn->graphics[static_cast<size_t>(depth)];
            // The flag and mesh tests come first, so graphics that fail them cost no walk up the
            // hierarchy.
            if (!graphic->RaycastTarget() || graphic->GetMesh().indices.empty() ||
                (within && !IsBelow(graphic->GetTransform(), *within)) ||
                !EffectiveCanvasGroupState(graphic->GetGameObject()).blocksHitTests ||
                !graphic->ContainsScreenPoint(screen, camera)) {
                continue;
            }
            // The depth is the place among all graphics of the turn, not among the hits: if the
            // first and last of five are hit, they carry 0 and 4.
            candidates.push_back({graphic, camera, sortingOrder, depth});
        }
    }
    std::vector<CanvasHit> hits;
    for (const Candidate& candidate : candidates) {
        // Tested before the filters run, so with a limit of 1 no filter is asked once a hit is
        // found.
        if (hits.size() >= limit) {
            break;
        }
        Graphic* graphic = candidate.graphic.Get();
        // A filter asked for an earlier candidate may have destroyed or disabled this graphic
        // since the first pass. The geometry is not tested again.
        if (graphic && graphic->IsActiveAndEnabled() &&
            FiltersAccept(*graphic, screen, candidate.camera.Get())) {
            hits.push_back(
                {graphic, candidate.camera.Get(), screen, candidate.sortingOrder, candidate.depth});
        }
    }
    return hits;
}

}  // namespace

std::vector<CanvasHit> HitTestCanvases(Vector2 screen) {
    return HitTest(screen, nullptr, SIZE_MAX);
}

std::optional<CanvasHit> TopmostCanvasHit(Vector2 screen) {
    std::vector<CanvasHit> hits = HitTest(screen, nullptr, 1);
    if (hits.empty()) {
        return std::nullopt;
    }
    return hits.front();
}

// Filters the screen's turns rather than the canvas's own list, so a canvas that is not on the
// screen gives no hits, while graphics of canvases nested in it count.
std::vector<CanvasHit> HitTestCanvas(const Canvas& canvas, Vector2 screen) {
    return HitTest(screen, &canvas.GetTransform(), SIZE_MAX);
}

}  // namespace engine
