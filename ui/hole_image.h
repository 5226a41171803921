#pragma once

#include "engine/assets/material.h"
#include "engine/core/math.h"
#include "engine/ui/image.h"
#include "engine/ui/stencil_materials.h"

namespace engine {
class Camera;
}  // namespace engine

namespace Tessel {

// An image that, placed below a stencil mask, draws only outside the mask's shape: the inverse
// of a masked image, for covers with a hole. It never takes pointer events.
class HoleImage : public engine::Image {
  public:
    // At a stencil depth d > 0, unless a mask on its own object masks, the shared variant of
    // `base` that draws where the masks down to d did not all write (reference and read mask
    // 2^d - 1, not-equal, keep, write mask 0, every colour channel); otherwise `base`.
    const engine::Material& MaterialForDrawing(const engine::Material& base) override;
    bool IsRaycastLocationValid(engine::Vector2 screenPoint,
                                const engine::Camera* eventCamera) override;

  protected:
    void OnDisable() override;

  private:
    engine::StencilVariantHold m_outside;
};

}  // namespace Tessel
