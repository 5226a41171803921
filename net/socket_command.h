#pragma once

#include "frame/command.h"

namespace Tessel {

// Registered for "DispatchMessage": hands one network event to the scripts as
// Network.OnSocket(code, packet). A message without a network event does nothing.
class SocketCommand : public ControllerCommand {
  public:
    void Execute(IMessage& message) override;
};

}  // namespace Tessel
