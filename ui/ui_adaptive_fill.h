#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class RectTransform;
class Transform;
}  // namespace engine

namespace Tessel {

// Sits on the design-area object, a child of the canvas. On screens wider (or taller) than the
// reference resolution it shows the bars outside the design area and stretches them to cover
// the margins. The side bars are made 180 units wide and the top and bottom bars 140 high.
class UIAdaptiveFill : public engine::Behaviour {
  public:
    engine::Ref<engine::RectTransform> imgMaskLeft;
    engine::Ref<engine::RectTransform> imgMaskRight;
    engine::Ref<engine::RectTransform> imgMaskUp;
    engine::Ref<engine::RectTransform> imgMaskDown;
    engine::Ref<engine::Transform> canvasTransform;

    static constexpr float kSideBarWidth = 180;
    static constexpr float kEndBarHeight = 140;

  protected:
    // Throws engine::MissingReferenceError (nothing changed) when the canvas, its scaler or one
    // of the four bars is missing.
    void Start() override;
};

}  // namespace Tessel
