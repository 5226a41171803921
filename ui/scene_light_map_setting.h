#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/render/baked_lighting.h"

namespace engine {
class Texture2D;
}

namespace Tessel {

// Keeps a scene's baked light maps with the scene: SaveSettings records the installed ones (and
// has every RendererLightMapSetting record its renderer's binding); LoadSettings, run when the
// component is created in a running engine, installs them again.
class SceneLightMapSetting : public engine::Behaviour {
  public:
    // Colour textures, one per light map.
    std::vector<std::shared_ptr<engine::Texture2D>> lightmapFar;
    // Direction textures, one per light map.
    std::vector<std::shared_ptr<engine::Texture2D>> lightmapNear;
    // Only counted by LoadSettings (entries get no shadow mask), never written.
    std::vector<std::shared_ptr<engine::Texture2D>> shadowMask;
    engine::LightMapMode mode = engine::LightMapMode::ColorAndDirection;

    // Also saves every RendererLightMapSetting of the loaded scenes, inactive ones included.
    void SaveSettings();
    // Sets the mode and, unless all three lists are empty, installs as many light maps as the
    // longest list has, each with the colour and direction textures its index finds.
    void LoadSettings();

  protected:
    void Awake() override;
};

}  // namespace Tessel
