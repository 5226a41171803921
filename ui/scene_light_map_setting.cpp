/*
 * Saves the installed baked light maps into parallel lists and rebuilds them from there.
 * SaveSettings also walks the loaded scenes so that the renderers' bindings are recorded in the
 * same pass, while LoadSettings restores only the mode and the maps; each renderer setting
 * restores itself.
 */
#include "ui/scene_light_map_setting.h"

#include <algorithm>

#include "engine/assets/texture2d.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "ui/renderer_light_map_setting.h"

namespace Tessel {

void SceneLightMapSetting::Awake() {
    if (engine::Engine::Exists()) {
        LoadSettings();
    }
}

void SceneLightMapSetting::SaveSettings() {
    mode = engine::BakedLighting::Mode();
    // Clearing first means that saving with no light maps installed leaves both lists empty
    // instead of keeping old entries.
    lightmapFar.clear();
    lightmapNear.clear();
    const std::vector<engine::BakedLightMap>& maps = engine::BakedLighting::LightMaps();
    if (!maps.empty()) {
        lightmapFar.resize(maps.size());
        lightmapNear.resize(maps.size());
        for (size_t i = 0; i < maps.size(); ++i) {
            // The order is kept because renderers refer to light maps by index.
            lightmapFar[i] = maps[i].color;
            lightmapNear[i] = maps[i].direction;
        }
    }
    for (engine::Scene* scene : engine::Scenes::Loaded()) {
        for (engine::GameObject* root : scene->RootGameObjects()) {
            for (RendererLightMapSetting* setting :
                 root->GetComponentsInChildren<RendererLightMapSetting>(true)) {
                setting->SaveSettings();
            }
        }
    }
}

void SceneLightMapSetting::LoadSettings() {
    engine::BakedLighting::SetMode(mode);
    // With 3 colour and 2 direction textures the count is 3, and the last map keeps its default
    // direction.
    const size_t count = std::max({lightmapFar.size(), lightmapNear.size(), shadowMask.size()});
    if (count == 0) {
        return;
    }
    std::vector<engine::BakedLightMap> maps(count);
    for (size_t i = 0; i < count; ++i) {
        if (i < lightmapFar.size()) {
            maps[i].color = lightmapFar[i];
        }
        if (i < lightmapNear.size()) {
            maps[i].direction = lightmapNear[i];
        }
    }
    engine::BakedLighting::SetLightMaps(std::move(maps));
}

}  // namespace Tessel
