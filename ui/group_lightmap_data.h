#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/renderer.h"

namespace Tessel {

// The light-map bindings of the renderers of an object group (a prefab made of lit parts):
// SaveLightmap records them, creation writes them back and logs each renderer's index.
class GroupLightmapData : public engine::Behaviour {
  public:
    struct RendererInfo {
        engine::Ref<engine::Renderer> renderer;
        int lightmapIndex = -1;
        engine::Vector4 lightmapOffsetScale{1, 1, 0, 0};
    };

    std::vector<RendererInfo> m_RendererInfo;

    // Records the renderers on the object and its active descendants that have a light map.
    void SaveLightmap();
    // Writes every record back; records whose renderer is gone are skipped.
    void LoadLightmap();

  protected:
    void Awake() override;
};

}  // namespace Tessel
