#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Camera;
class ModelGraphic;

// A drawable a ray went through.
struct ModelHit {
    int drawable = -1;  // the model's index of it
    std::string drawableName;
    // Along the ray from its origin, in world units; the point in world space.
    float distance = 0;
    Vector3 point;
};

// Casts rays against the drawables of the model graphic on the same object, in their present
// shape. A model is flat: the ray meets the plane of its rectangle once, and every visible
// drawable (opacity above 0) with a triangle there is hit. Hits come front-most first: the
// drawable drawn last (highest draw order, later in the model among equals) leads, which is the
// one the player sees on top. Nothing is hit while the graphic is inactive or disabled, or
// when the ray runs along the plane. There is no distance limit.
class ModelHitTest : public Behaviour {
  public:
    // The model graphic on this object, or null.
    ModelGraphic* Graphic() const;

    // Hits ahead of the ray's origin. Fills `results` from its start and tells how many it
    // filled: at most its size.
    int Raycast(const Ray& ray, std::span<ModelHit> results) const;
    std::vector<ModelHit> RaycastAll(const Ray& ray) const;
    // Along the line of sight through a screen point (pixels from the lower-left corner), as
    // `camera` shows it; a null camera means a canvas drawn over the screen, where the line
    // meets the model whatever its depth.
    int RaycastScreenPoint(Vector2 screen, const Camera* camera, std::span<ModelHit> results) const;

  private:
    std::vector<ModelHit> Cast(const Ray& ray, bool aheadOnly) const;
};

}  // namespace engine
