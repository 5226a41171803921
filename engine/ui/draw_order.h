#pragma once

#include <vector>

namespace engine {

class Canvas;
class Graphic;

// One canvas's turn in a frame's drawing: a root canvas in a screen mode, or a nested canvas that
// overrides sorting, with the enabled graphics of active objects below it in hierarchy order
// (those under a nested canvas that takes its own turn are left to that turn).
struct CanvasTurn {
    Canvas* canvas = nullptr;
    std::vector<Graphic*> graphics;
};

// The turns of the frame as they are drawn: lowest sorting order first, enabling order among
// equals. What is drawn later lies on top, so pointer hit tests walk this backwards. World
// canvases take no turn.
std::vector<CanvasTurn> CanvasTurnsInDrawOrder();

}  // namespace engine
