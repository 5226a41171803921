#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/event_listeners.h"

namespace Tessel {

// Shrinks its object while a pointer holds it down: pressed it takes the scale `m_scale`, and
// released or left it returns to its resting scale `m_oriScale`, taken when it first starts.
class UIButtonAction : public engine::Behaviour,
                       public engine::PressListener,
                       public engine::ReleaseListener,
                       public engine::ExitListener {
  public:
    engine::Vector3 m_oriScale{1, 1, 1};
    engine::Vector3 m_scale{0.9f, 0.9f, 0.9f};

    // The pressed scale becomes the resting scale times `scale`.
    void setScale(float scale);
    void resetScale();

    void OnPointerDown(engine::PointerEvent& event) override;
    void OnPointerUp(engine::PointerEvent& event) override;
    void OnPointerExit(engine::PointerEvent& event) override;

  protected:
    void Start() override;
};

}  // namespace Tessel
