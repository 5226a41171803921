#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_type.h"
#include "engine/assets/data_asset.h"

namespace engine {
class Texture2D;
}

namespace Tessel {

// A stored set of light maps, kept in bundles as a data asset of class "LightMapAsset" whose data
// names the textures: {"lightmapFar": [name or null, ...], "lightmapNear": [...],
// "lightmap": [...]}. The shell only reads and writes it; nothing applies it.
class LightMapAsset {
  public:
    static constexpr std::string_view kClassName = "LightMapAsset";

    std::vector<std::shared_ptr<engine::Texture2D>> lightmapFar;
    std::vector<std::shared_ptr<engine::Texture2D>> lightmapNear;
    std::vector<std::shared_ptr<engine::Texture2D>> lightmap;

    // Names each texture by its own name (empty slots as null).
    engine::DataAsset ToDataAsset(std::string name) const;
    // Looks each named texture up through `textures`; a name it does not find leaves its slot
    // empty. Throws engine::FormatError for a data asset of another class or shape.
    static LightMapAsset FromDataAsset(const engine::DataAsset& asset,
                                       const engine::AssetResolver& textures);
};

}  // namespace Tessel
