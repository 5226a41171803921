/*
 * Picks the drawing material from the stencil depth and holds the masked variant only while it is
 * in use.
 */
#include "ui/hole_image.h"

#include "engine/render/stencil_state.h"
#include "engine/ui/stencil_mask.h"

namespace Tessel {

const engine::Material& HoleImage::MaterialForDrawing(const engine::Material& base) {
    int depth = StencilDepth();
    if (depth > 0 && !engine::StencilMask::MaskingOn(GetGameObject())) {
        // At depth 2 the reference and read mask are both 3.
        return m_outside.Use(base, engine::StencilState::OutsideMasks(depth),
                             engine::Material::kAllColorChannels);
    }
    m_outside.Reset();
    return base;
}

bool HoleImage::IsRaycastLocationValid(engine::Vector2, const engine::Camera*) {
    return false;
}

void HoleImage::OnDisable() {
    // Gives the variant up, as a disabled image no longer draws with it.
    m_outside.Reset();
    Image::OnDisable();
}

}  // namespace Tessel
