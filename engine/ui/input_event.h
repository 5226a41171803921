#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Camera;
class GameObject;
class Graphic;

enum class MoveDirection { Left, Up, Right, Down, None };

// Which button a pointer stands for. Touches and the primary mouse button, which hosts feed as
// pointer 0, are Left.
enum class PointerButton { Left, Right, Middle };

// What an input event carries to its listeners.
struct InputEvent {
    virtual ~InputEvent() = default;
    // Set by a listener that acted on the event, so that the ones after it can tell.
    bool handled = false;
    void MarkHandled() { handled = true; }
};

// The graphic a pointer is over, as the canvas hit test found it.
struct PointerHit {
    Ref<GameObject> object;  // the graphic's object
    Ref<Graphic> graphic;
    Vector2 screenPosition;
    // The sorting order of the canvas turn the graphic is drawn in, and its place in that turn.
    int sortingOrder = 0;
    int depth = 0;
};

// One pointer as the input router sees it, handed to every listener of its events. Positions are
// screen pixels from the lower-left corner. Each pointer id has its own record, which lives from
// its first signal on: between signals it tells what the pointer is over and holds.
struct PointerEvent : InputEvent {
    int pointerId = 0;
    PointerButton button = PointerButton::Left;
    Vector2 position;
    // The movement since the pointer's previous signal.
    Vector2 delta;
    // Where the current (or last) press happened, and the camera that showed what it hit.
    Vector2 pressPosition;
    Ref<Camera> pressCamera;
    // The camera that shows the canvas of the current hit; null over the screen.
    Ref<Camera> enterCamera;
    // The object that took the press: the nearest press listener upwards from the hit, else the
    // nearest click listener. Empty while the pointer is up.
    Ref<GameObject> pressedObject;
    // The nearest drag listener upwards from the press hit; it receives the drag events.
    Ref<GameObject> draggedObject;
    // The objects the pointer is over: the hit's object first, then each ancestor.
    std::vector<Ref<GameObject>> enteredObjects;
    // The topmost graphic under the pointer; empty over nothing.
    PointerHit hit;
    bool dragging = false;
    // Whether releasing now may click: pressed and not dragged since.
    bool clickable = false;
    // 1 for a single click, counting up while each press follows the previous click on the same
    // listener within the multi-click time.
    int clickCount = 0;
    // The wheel's movement (y up) of a scroll; zero for other signals.
    Vector2 scrollDelta;
};

// Axis navigation, delivered to the selected object.
struct MoveEvent : InputEvent {
    MoveDirection direction = MoveDirection::None;
};

}  // namespace engine
