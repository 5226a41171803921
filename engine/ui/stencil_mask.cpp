/*
 * Turns the material of the mask's own graphic into a stencil push and keeps the matching pop
 * ready. Both variants are held from ModifyMaterial until the mask is disabled. Enabling or
 * disabling marks the stencil depths below as stale, since the nesting there changes.
 */
#include "engine/ui/stencil_mask.h"

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

Graphic* StencilMask::MaskGraphic() const {
    for (Graphic* graphic : GetGameObject().GetComponents<Graphic>()) {
        if (graphic->IsActiveAndEnabled()) {
            return graphic;
        }
    }
    return nullptr;
}

StencilMask* StencilMask::MaskingOn(const GameObject& object) {
    for (StencilMask* mask : object.GetComponents<StencilMask>()) {
        if (mask->IsMasking()) {
            return mask;
        }
    }
    return nullptr;
}

bool StencilMask::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) {
    const auto* rect = dynamic_cast<const RectTransform*>(&GetTransform());
    return !IsMasking() || !rect || RectContainsScreenPoint(*rect, screenPoint, eventCamera);
}

const Material& StencilMask::ModifyMaterial(const Graphic& graphic, const Material& base) {
    Graphic* own = MaskGraphic();
    // Also the way out when there is no enabled graphic, so own is not null below. A second mask
    // on the same object stops here too, which keeps one object from pushing twice.
    if (&graphic != own || MaskingOn(GetGameObject()) != this) {
        return base;
    }
    int depth = own->MaskNesting();
    // Made from the same base and depth as the push, so that the two cancel out.
    m_pop.Use(base, StencilState::PopMask(depth), 0);
    return m_push.Use(base, StencilState::PushMask(depth),
                      m_showMaskGraphic ? Material::kAllColorChannels : 0);
}

void StencilMask::OnEnable() {
    Graphic::MarkStencilDepthsStaleBelow(GetGameObject());
}

void StencilMask::OnDisable() {
    m_push.Reset();
    m_pop.Reset();
    Graphic::MarkStencilDepthsStaleBelow(GetGameObject());
}

}  // namespace engine
