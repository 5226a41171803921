/*
 * Tears the running shell down and lays the boot scene out again, either directly or through a
 * task posted from the phone's restart hook.
 */
#include "app/boot.h"

#include "engine/core/game_object.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene.h"
#include "engine/platform/desktop_phone.h"
#include "frame/facade.h"

namespace Tessel::app {

engine::GameObject& RestartStartUp() {
    for (engine::Scene* scene : engine::Scenes::Loaded()) {
        for (engine::GameObject* root : scene->RootGameObjects()) {
            engine::Object::DestroyImmediate(root);
        }
    }
    // The facade goes after the objects, because the managers' last hooks still use it.
    AppFacade::Reset();
    return LayOutBootScene();
}

void InstallRestartHandler() {
    engine::DesktopPhone::Current()->SetRestartHandler(
        [](const std::string&) { engine::MainThread::Post([] { RestartStartUp(); }); });
}

}  // namespace Tessel::app
