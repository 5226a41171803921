#pragma once

#include <optional>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;

// A graphic under a screen point.
struct CanvasHit {
    Graphic* graphic = nullptr;
    // The camera that shows the graphic's canvas (null over the screen): its event camera.
    Camera* eventCamera = nullptr;
    Vector2 screenPosition;
    // The sorting order of the canvas turn the graphic is drawn in, and its place in that turn
    // (0 drawn first).
    int sortingOrder = 0;
    int depth = 0;
};

// The graphics under a screen point (pixels from the lower-left corner) that pointers can hit,
// topmost first: the turns that draw on the screen are walked from the last drawn down (the
// overlay, then the cameras that draw to the screen, highest depth first), each turn's graphics
// from the last drawn down. A graphic is hit when
//   - it is a raycast target and its last rebuilt mesh is not empty,
//   - no canvas group over it turns hit tests off (CanvasGroup::BlocksHitTests),
//   - its rectangle contains the point as its canvas's camera shows it
//     (Graphic::ContainsScreenPoint),
//   - and every enabled pointer filter on its object and each ancestor accepts the point
//     (asked in that order, only for graphics that passed the rest; a filter that throws is
//     logged and has no say).
// World canvases, and canvases that cameras draw into render textures, are not on the screen and
// are not hit.
std::vector<CanvasHit> HitTestCanvases(Vector2 screen);

// The first of those; the filters of the graphics below it are not asked.
std::optional<CanvasHit> TopmostCanvasHit(Vector2 screen);

// The same for the graphics at or below one canvas's object: what that canvas alone offers.
std::vector<CanvasHit> HitTestCanvas(const Canvas& canvas, Vector2 screen);

}  // namespace engine
