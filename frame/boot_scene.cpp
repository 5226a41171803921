#include "frame/boot_scene.h"

#include "engine/assets/object_template.h"
#include "engine/assets/packaged_assets.h"
#include "engine/core/game_object.h"
#include "engine/core/resources.h"
#include "engine/ui/input_router.h"
#include "frame/default_i18n_config.h"
#include "frame/download_obb.h"
#include "frame/main.h"
#include "frame/obb_res_ref.h"
#include "resources/shell_components.h"

namespace Tessel {

engine::GameObject& LayOutBootScene() {
    // The packaged layouts may carry shell components.
    RegisterShellComponents();
    auto* gameManager = engine::GameObject::Create("GameManager");
    // Turns pointer input (a window's mouse, a test's taps) into the UI's events, so the loading
    // screen's dialogs take presses.
    gameManager->AddComponent<engine::InputRouter>();
    auto* references = gameManager->AddComponent<ObbResRef>();
    references->config = engine::Resources::LoadText("config");
    references->languageDefault = engine::Resources::LoadText(DefaultI18nConfig::ResourceName);
    references->loadingPfb = engine::PackagedAssets::LoadTemplate("UI/LoadingPanel");
    references->loadingPfb_low = references->loadingPfb;
    if (references->loadingPfb) {
        // A copy is named after its template with "(Clone)"; the loading screen looks for the
        // panel by its design name.
        engine::GameObject* panel =
            engine::Instantiate(*references->loadingPfb, &gameManager->GetTransform());
        panel->SetName(references->loadingPfb->RootName());
    }
    auto* main = gameManager->AddComponent<Main>();
    main->SetEnabled(false);
    gameManager->AddComponent<DownloadObb>();
    return *gameManager;
}

}  // namespace Tessel
