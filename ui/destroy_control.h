#pragma once

#include "engine/core/component.h"

namespace Tessel {

// Destroys its object once `Life` seconds of scaled time have run down; `Life` stops at 0.
// A Life of 0 or less destroys it in the first frame.
class DestroyControl : public engine::Behaviour {
  public:
    float Life = 1;

  protected:
    void Update() override;
};

}  // namespace Tessel
