#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {
class GameObject;
}

namespace Tessel {

// Keeps the light-map binding of the renderer on its object: SaveSettings records it,
// LoadSettings (run when the component is created in a running engine) writes it back.
class RendererLightMapSetting : public engine::Behaviour {
  public:
    // -1 (no light map) until saved.
    int lightmapIndex = -1;
    engine::Vector4 lightmapScaleOffset{1, 1, 0, 0};

    // Whether `go` exists and has a renderer.
    static bool IsLightMapGo(const engine::GameObject* go);
    // Both do nothing on an object without a renderer.
    void SaveSettings();
    void LoadSettings();

  protected:
    void Awake() override;
};

}  // namespace Tessel
