#pragma once

#include "frame/boot_scene.h"

namespace Tessel::app {

using Tessel::LayOutBootScene;

// Starts the shell again from the boot scene: every loaded object is destroyed, the facade,
// registry and bus are forgotten, and the boot scene is laid out anew (the phone's restart).
engine::GameObject& RestartStartUp();

// Hands the desktop phone's restart requests to RestartStartUp, run at the start of the next
// frame (never inside the hook that asked).
void InstallRestartHandler();

}  // namespace Tessel::app
