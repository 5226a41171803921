#pragma once

#include <array>

#include "engine/core/math.h"

namespace engine {
class GameObject;
}

namespace Tessel {

// Hands scripts the corners of a UI element.
class GetWorldCornersUtil {
  public:
    // The world corners of the object's rectangle: lower-left, upper-left, upper-right,
    // lower-right. Throws engine::ArgumentError for no object or one with a plain transform.
    static std::array<engine::Vector3, 4> GetCorners(const engine::GameObject* go);
};

}  // namespace Tessel
