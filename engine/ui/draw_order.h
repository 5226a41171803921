#pragma once

#include <vector>

namespace engine {

class Camera;
class Canvas;
class Graphic;
class RectClip;
class StencilMask;

// A stencil mask in a turn: the index of its graphic in the turn's graphics, and one past the
// last graphic below it (the mask's own graphics included), where it is to be taken away.
struct TurnMask {
    StencilMask* mask = nullptr;
    int graphic = 0;
    int end = 0;
};

// A clip rectangle over some of a turn's graphics, and the clip that encloses it (an index into
// the turn's clips, -1 for none).
struct TurnClip {
    RectClip* clip = nullptr;
    int enclosing = -1;
};

// One canvas's turn in a frame's drawing: a root canvas, or a nested canvas that overrides sorting,
// with the enabled graphics of active objects below it in hierarchy order (those under a nested
// canvas that takes its own turn are left to that turn).
struct CanvasTurn {
    Canvas* canvas = nullptr;
    std::vector<Graphic*> graphics;
    // For each graphic: how many masking stencil masks enclose it in this turn (one on its own
    // object included, the maskable flag not considered), and the innermost clip over it (an
    // index into `clips`, -1 for none).
    std::vector<int> maskNesting;
    std::vector<int> clipIndex;
    // In the order their graphics come.
    std::vector<TurnMask> masks;
    // Clips on the turn canvas's ancestors first, outermost first.
    std::vector<TurnClip> clips;
};

// The turns one view of the frame draws, lowest sorting order first, enabling order among equals;
// what is drawn later lies on top, so pointer hit tests walk them backwards. A camera draws the
// camera-mode canvases it is the world camera of and the world canvases on layers it sees (the
// layer of the turn's root canvas object); the overlay (null) draws the overlay canvases and the
// camera-mode canvases without a camera. A camera-mode canvas whose camera is disabled is in no
// view.
std::vector<CanvasTurn> CanvasTurnsInDrawOrder(const Camera* camera);

}  // namespace engine
