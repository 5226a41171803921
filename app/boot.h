#pragma once

namespace engine {
class GameObject;
}

namespace Tessel::app {

// Lays out the boot scene: the object "GameManager" carrying the entry component, which starts
// the application facade in its first frame.
engine::GameObject& LayOutBootScene();

// Starts the shell again from the boot scene: every loaded object is destroyed, the facade,
// registry and bus are forgotten, and the boot scene is laid out anew (the phone's restart).
engine::GameObject& RestartStartUp();

// Hands the desktop phone's restart requests to RestartStartUp, run at the start of the next
// frame (never inside the hook that asked).
void InstallRestartHandler();

}  // namespace Tessel::app
