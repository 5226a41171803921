#include "app/boot.h"

#include "engine/core/game_object.h"
#include "frame/main.h"

namespace Tessel::app {

engine::GameObject& LayOutBootScene() {
    auto* gameManager = engine::GameObject::Create("GameManager");
    gameManager->AddComponent<Main>();
    return *gameManager;
}

}  // namespace Tessel::app
