#pragma once

#include <array>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class Canvas;
class GameObject;
class Material;
}  // namespace engine

namespace Tessel {

class GuidanceEventPenetrate;

// Drives a circular guidance hole drawn by the material of the image on its object ("_Center",
// the hole's centre in the canvas's space, and "_Slider", its radius): measures the target,
// places and sizes the sibling "Button" over it (100 units larger each way), and eases the
// radius toward the target's each frame with a smoothing time of half a second. The canvas is
// the scene object named "Canvas".
class CircleGuidanceController : public engine::Behaviour {
  public:
    engine::Ref<engine::GameObject> Target;

    // Shows the hole over `target` at once and returns its radius: a third of the distance
    // between the target's lower-left and upper-right corners in canvas space. Throws
    // engine::ArgumentError for a target without a rectangle transform and
    // engine::MissingReferenceError without a sibling "Button" or a "Canvas"; nothing changes
    // then. Without an image (or a material on it) it throws MissingReferenceError after the
    // button has been resized and moved.
    float SetTarget(engine::GameObject* target);

    // `world`'s x and y taken as a screen point, in the space of the canvas's rectangle, through
    // the camera on the canvas's object (none over the screen); (0, 0) when the line of sight
    // misses the canvas's plane.
    static engine::Vector2 WorldToCanvasPos(const engine::Canvas& canvas, engine::Vector3 world);

  protected:
    void Update() override;

  private:
    std::array<engine::Vector3, 4> _corners{};
    float _radius = 0;
    std::shared_ptr<engine::Material> _material;
    float _currentRadius = 0;
    float _shrinkTime = 0.5f;
    engine::Ref<GuidanceEventPenetrate> _eventPenetrate;
    float _shrinkVelocity = 0;
};

}  // namespace Tessel
