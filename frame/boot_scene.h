#pragma once

namespace engine {
class GameObject;
}

namespace Tessel {

// Lays out the boot scene: the object "GameManager" with the input router, its references to
// packaged resources (ObbResRef), the loading panel instantiated below it from the packaged template
// "UI/LoadingPanel", the entry component Main (disabled) and DownloadObb, which enables Main
// at the first frame. A package without the panel template boots without a loading screen.
engine::GameObject& LayOutBootScene();

}  // namespace Tessel
