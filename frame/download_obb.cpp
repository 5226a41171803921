/*
 * Enables the `Main` found on the same object; without one nothing happens.
 */
#include "frame/download_obb.h"

#include "engine/core/game_object.h"
#include "frame/main.h"

namespace Tessel {

void DownloadObb::Start() {
    if (Main* main = GetGameObject().GetComponent<Main>()) {
        main->SetEnabled(true);
    }
}

}  // namespace Tessel
