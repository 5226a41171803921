#pragma once

#include "engine/core/component.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_filter.h"
#include "engine/ui/stencil_materials.h"

namespace engine {

class Camera;
class GameObject;

// Limits what is drawn below its object to the shape of its graphic (the first enabled graphic
// on the object): the graphic draws the mask into the stencil buffer (StencilState::PushMask at
// its nesting depth), every maskable graphic below draws only inside it
// (StencilState::InsideMasks), and after the last of them the graphic's mesh is drawn once more
// (StencilState::PopMask, no colour) to take the mask away, so what follows is not affected.
// The shape is the graphic's mesh, whatever its texture's alpha. Masks nest up to
// Graphic::kMaxMaskNesting deep, each limiting what is below it to the overlap of all; the
// nesting starts again in a canvas that draws a turn of its own. One mask counts per object.
// As a pointer filter it refuses points outside its object's rectangle, so content the mask
// hides is not hit either (the rectangle, not the mesh: a round mask still takes its corners).
class StencilMask : public Behaviour, public MaterialModifier, public PointerFilter {
  public:
    // Whether the mask's graphic is seen as well; hidden, it only shapes the mask.
    bool ShowMaskGraphic() const { return m_showMaskGraphic; }
    void SetShowMaskGraphic(bool show) { m_showMaskGraphic = show; }

    // The graphic whose mesh shapes the mask, null when the object has no enabled one.
    Graphic* MaskGraphic() const;
    // Enabled on an active object with a graphic.
    bool IsMasking() const { return IsActiveAndEnabled() && MaskGraphic(); }
    // The first masking mask on the object, if any.
    static StencilMask* MaskingOn(const GameObject& object);

    // Pushes the mask for its own graphic; other graphics are left alone.
    const Material& ModifyMaterial(const Graphic& graphic, const Material& base) override;
    // What takes the mask away after its subtree: the pop variant of the base the last push was
    // made from. Null before the first push.
    const Material* PopMaterial() const { return m_pop.Held(); }

    bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    bool m_showMaskGraphic = true;
    StencilVariantHold m_push;
    StencilVariantHold m_pop;
};

}  // namespace engine
