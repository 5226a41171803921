/*
 * Copies light-map indices and placements between the group's renderers and a list of records.
 * Awake loads before it logs, so the log shows the restored indices.
 */
#include "ui/group_lightmap_data.h"

#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"

namespace Tessel {

void GroupLightmapData::Awake() {
    LoadLightmap();
    engine::Debug::Log(std::string(44, '-'));
    for (const engine::Renderer* renderer :
         GetGameObject().GetComponentsInChildren<engine::Renderer>()) {
        engine::Debug::Log(renderer->Name() + " lightmapIndex " +
                           std::to_string(renderer->LightmapIndex()));
    }
}

void GroupLightmapData::SaveLightmap() {
    // Each save starts afresh, so saving twice does not double the records.
    m_RendererInfo.clear();
    for (engine::Renderer* renderer : GetGameObject().GetComponentsInChildren<engine::Renderer>()) {
        // Index -1 stands for no light map; such a renderer gets no record, and LoadLightmap
        // leaves it untouched.
        if (renderer->LightmapIndex() != -1) {
            m_RendererInfo.push_back(
                {renderer, renderer->LightmapIndex(), renderer->LightmapScaleOffset()});
        }
    }
}

void GroupLightmapData::LoadLightmap() {
    for (const RendererInfo& info : m_RendererInfo) {
        if (engine::Renderer* renderer = info.renderer.Get()) {
            renderer->SetLightmapIndex(info.lightmapIndex);
            renderer->SetLightmapScaleOffset(info.lightmapOffsetScale);
        }
    }
}

}  // namespace Tessel
