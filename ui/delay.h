#pragma once

#include "engine/core/component.h"

namespace Tessel {

// Shows its object `delayTime` seconds late: hides it when it starts and shows it again through
// the engine's delayed call "DelayFunc".
class Delay : public engine::Behaviour {
  public:
    float delayTime = 1;

    // Activates the object again.
    void DelayFunc();

  protected:
    void Start() override;
};

}  // namespace Tessel
