/*
 * Copies a renderer's light-map index and scale-offset into fields and back. Both directions pass
 * through IsLightMapGo first, and Awake triggers the write-back.
 */
#include "ui/renderer_light_map_setting.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"

namespace Tessel {

bool RendererLightMapSetting::IsLightMapGo(const engine::GameObject* go) {
    // The order matters: the null test must come before any call on the object, and the component
    // is looked up only if it is not destroyed.
    return go && !go->IsDestroyed() && go->GetComponent<engine::Renderer>();
}

void RendererLightMapSetting::Awake() {
    if (engine::Engine::Exists()) {
        LoadSettings();
    }
}

void RendererLightMapSetting::SaveSettings() {
    if (!IsLightMapGo(&GetGameObject())) {
        return;
    }
    // Needs no null check, since the guard above has just found a renderer.
    const auto* renderer = GetComponent<engine::Renderer>();
    lightmapIndex = renderer->LightmapIndex();
    lightmapScaleOffset = renderer->LightmapScaleOffset();
}

void RendererLightMapSetting::LoadSettings() {
    if (!IsLightMapGo(&GetGameObject())) {
        return;
    }
    auto* renderer = GetComponent<engine::Renderer>();
    renderer->SetLightmapIndex(lightmapIndex);
    renderer->SetLightmapScaleOffset(lightmapScaleOffset);
}

}  // namespace Tessel
