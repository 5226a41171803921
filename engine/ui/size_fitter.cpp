/*
 * Fits a rectangle to its content one axis at a time. TargetSize decides whether there is a size
 * to give, and ApplyAlong writes it, so asking for the target never changes the rectangle.
 */
#include "engine/ui/size_fitter.h"

#include "engine/core/game_object.h"
#include "engine/ui/children_layout.h"
#include "engine/ui/layout_source.h"

namespace engine {

void SizeFitter::SetFitAlong(RectAxis axis, SizeFit fit) {
    if (fit != m_fit[static_cast<int>(axis)]) {
        m_fit[static_cast<int>(axis)] = fit;
        MarkLayoutDirty();
    }
}

std::optional<float> SizeFitter::TargetSize(RectAxis axis) const {
    const SizeFit fit = FitAlong(axis);
    if (fit == SizeFit::Unconstrained || !OwnRect()) {
        return std::nullopt;
    }
    const GameObject& object = GetGameObject();
    if (const Transform* parent = GetTransform().Parent();
        parent && !ChildrenLayout::Ignores(object)) {
        // Only the first enabled layout on the parent decides: if it controls this axis the fitter
        // yields, otherwise the search stops and later layouts are not asked.
        for (const ChildrenLayout* layout :
             parent->GetGameObject().GetComponents<ChildrenLayout>()) {
            if (layout->IsActiveAndEnabled()) {
                if (layout->ControlsChildSize(axis)) {
                    return std::nullopt;
                }
                break;
            }
        }
    }
    LayoutSizes sizes = LayoutSizesOf(object, axis);
    // With a minimum of 20 and a preferred size of 80, Min gives 20 and Preferred gives 80.
    return fit == SizeFit::Min ? sizes.min : sizes.preferred;
}

void SizeFitter::ApplyAlong(RectAxis axis) {
    RectTransform* own = OwnRect();
    std::optional<float> size = TargetSize(axis);
    if (own && size && AlongAxis(own->Size(), axis) != *size) {
        own->SetSizeWithCurrentAnchors(axis, *size);
    }
}

}  // namespace engine
