#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace Tessel {

// On the canvas object: on screens at least 0.6 as wide as high (tablets) the canvas matches
// the reference height, and at the end of the first frame, once the canvas has its new size,
// every AdaptationUtli below sizes itself again.
class MaxAspectUICanvas : public engine::Behaviour {
  public:
    static constexpr double kMinAspect = 0.6;

  protected:
    // Throws engine::MissingReferenceError when the switch is due and the object has no
    // canvas scaler.
    void Start() override;

  private:
    engine::Routine ResizeAtEndOfFrame();
};

}  // namespace Tessel
