#pragma once

#include "engine/core/component.h"

namespace Tessel {

// The entry component of the boot scene (on the object "GameManager"): its first frame starts
// the application facade, which runs the start-up command.
class Main : public engine::Behaviour {
  protected:
    void Start() override;
};

}  // namespace Tessel
