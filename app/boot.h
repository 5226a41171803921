#pragma once

namespace engine {
class GameObject;
}

namespace Tessel::app {

// Lays out the boot scene: the object "GameManager" carrying the entry component, which starts
// the application facade in its first frame.
engine::GameObject& LayOutBootScene();

}  // namespace Tessel::app
