#pragma once

#include <optional>

#include "engine/ui/layout_rebuild.h"

namespace engine {

// What a size fitter makes of one axis.
enum class SizeFit { Unconstrained, Min, Preferred };

// Sizes its own rectangle from the layout sources on its object (LayoutSizesOf), axis by axis:
// its minimum or preferred size, keeping the anchors. An axis whose size the parent's children
// layout sets is left to that layout.
class SizeFitter : public LayoutController {
  public:
    SizeFit FitAlong(RectAxis axis) const { return m_fit[static_cast<int>(axis)]; }
    void SetFitAlong(RectAxis axis, SizeFit fit);

    // The size it gives its rectangle along the axis now; none when it leaves the axis alone.
    std::optional<float> TargetSize(RectAxis axis) const;

  protected:
    void ApplyAlong(RectAxis axis) override;

  private:
    SizeFit m_fit[2] = {SizeFit::Unconstrained, SizeFit::Unconstrained};
};

}  // namespace engine
