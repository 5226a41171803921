#pragma once

#include <string_view>

namespace engine {
class Transform;
}

namespace Tessel {

// The reference resolution of a canvas's scaler and the size of its rectangle, in canvas units.
struct CanvasMetrics {
    float refW = 0;
    float refH = 0;
    float W = 0;
    float H = 0;
};

// Throws engine::MissingReferenceError, naming `user`, when the canvas has no scaler or is not
// a rectangle.
CanvasMetrics ReadCanvasMetrics(const engine::Transform& canvas, std::string_view user);

}  // namespace Tessel
