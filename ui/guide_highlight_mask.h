#pragma once

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_filter.h"
#include "lua/function.h"

namespace engine {
class Camera;
class GameObject;
class RectTransform;
}  // namespace engine

namespace Tessel {

// A tutorial overlay: covers its rectangle except for a hole over the UI element `arrow`. Pointer
// events over the arrow pass through to what lies beneath and call the script's function; every
// other point is a hit on the mask. Another script function runs every frame.
//
// The hole is placed in canvas space, so the mask is meant to cover its canvas with the same
// rectangle and pivot. Without an arrow there is nothing to let through: every pointer test is a
// hit, and no function is called.
class GuideHighlightMask : public engine::Graphic, public engine::PointerFilter {
  public:
    engine::Ref<engine::RectTransform> arrow;
    // The hole's centre in the mask's (the canvas's) space, and its width and height.
    engine::Vector2 center{0, 0};
    engine::Vector2 size{100, 100};

    // An empty function clears the callback.
    void RegisterCallFunc(lua::Function func);
    void MoveCallFunc(lua::Function func);
    // Null keeps the arrow; an object with a plain transform leaves no arrow.
    void SetArrow(engine::GameObject* go);

    // The per-frame step: calls the move function, then follows the arrow, rebuilding the mesh
    // unless `center` and `size` already match the arrow's anchored position and explicit size.
    void DoUpdate();
    // `center` from the arrow's world position taken as a screen point and converted into the
    // mask's canvas; unchanged when there is no arrow or canvas or the conversion fails.
    void getRealRectTransform();

    // False (pass through) inside the arrow's rectangle, after calling the callback.
    bool IsRaycastLocationValid(engine::Vector2 sp, const engine::Camera* eventCamera) override;

  protected:
    void Update() override;
    // Four bands around the hole (top, left, right, bottom; 16 vertices, 8 triangles). The hole
    // is not clamped to the rectangle.
    void FillMesh(engine::MeshBuilder& builder) override;

  private:
    lua::Function m_callFunc;
    lua::Function m_moveCallFunc;
};

}  // namespace Tessel
