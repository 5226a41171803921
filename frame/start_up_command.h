#pragma once

#include "frame/command.h"

namespace Tessel {

// Run once by the start-up message: registers the network command for "DispatchMessage", then
// attaches the ten managers to the "GameManager" object in their fixed order. Each manager's
// creation hook runs inside its registration, so the order is load-bearing: the loading screen
// exists before the start-up driver, which comes last.
class StartUpCommand : public ControllerCommand {
  public:
    void Execute(IMessage& message) override;
};

}  // namespace Tessel
