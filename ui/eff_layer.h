#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace Tessel {

// Lifts an effect mesh above UI: when it starts, the mesh drawer on its object goes to the
// sorting layer "Front" at sorting order `layer`, or, with `canvasObj` set, just above the canvas
// on that object (the order that canvas draws at, plus one).
class EffLayer : public engine::Behaviour {
  public:
    int layer = 41;
    engine::Ref<engine::GameObject> canvasObj;

  protected:
    // Throws MissingReferenceError when `canvasObj` is set but the object has no mesh drawer or
    // `canvasObj` no canvas.
    void Start() override;
};

}  // namespace Tessel
