#pragma once

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class GameObject;

enum class MoveDirection { Left, Up, Right, Down, None };

// What an input event carries to its handlers.
struct BaseEventData {
    virtual ~BaseEventData() = default;
    bool used = false;
    void Use() { used = true; }
};

struct PointerEventData : BaseEventData {
    int pointerId = 0;
    Vector2 position;
    Vector2 pressPosition;
    Vector2 delta;
    Vector2 scrollDelta;
    int clickCount = 0;
    Ref<GameObject> pointerPress;  // the object that received the press
    Ref<GameObject> pointerEnter;
    bool dragging = false;
};

struct AxisEventData : BaseEventData {
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

}  // namespace engine
