#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class GameObject;
}

namespace Tessel {

// Sizes its panel to the scene's "Canvas"; battle screens (isFightUI) on shapes up to 1.8 wide
// per unit of height get the height of a portrait 1080 x 1920 layout instead.
class AdaptationUtli : public engine::Behaviour {
  public:
    bool isFightUI = false;
    // Scaled by the canvas against 1080 x 1920 when set.
    engine::Ref<engine::GameObject> adaptEffObject;

    // Throws engine::MissingReferenceError when there is no "Canvas" object or either it or
    // this object is not a rectangle.
    void AutoSetSize();

  protected:
    void Start() override;
};

}  // namespace Tessel
