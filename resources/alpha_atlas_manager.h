#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/data_asset.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"

namespace Tessel {

// Finds the separate alpha texture of a colour atlas texture.
//
// Its configuration is the data asset "AlphaAtlasConfig" (class "AlphaAtlasManager", data
// {"names": ["<atlas texture name>", ...]}) inside an asset bundle packaged as the resource
// "TextureAlphaAtlas/AlphaAtlasConfig" (Resources/TextureAlphaAtlas/AlphaAtlasConfig.bytes).
// The alpha texture of atlas N is the PNG resource Resources/TextureAlphaAtlas/N_alpha.png.
// Loaded alpha textures are cached weakly: one that nobody holds is loaded again next time.
class AlphaAtlasManager {
  public:
    static constexpr std::string_view TEXTURE_ALPHA_ATLAS_PATH = "Resources/TextureAlphaAtlas/";

    // The shared instance, loaded on first use; without a readable configuration it logs
    // "AlphaAtlasConfig.asset No Find!" and is empty.
    static AlphaAtlasManager& GetInstance();
    // Forgets the shared instance, so the next GetInstance reads the configuration again (a new
    // application package).
    static void ResetInstance();

    // The configuration's fields, read from a data asset (then the after-load step runs) or
    // written into one (after the before-save step). Throws engine::FormatError for data of
    // another shape.
    static std::unique_ptr<AlphaAtlasManager> FromDataAsset(const engine::DataAsset& asset);
    engine::DataAsset ToDataAsset(std::string name = "AlphaAtlasConfig");

    // Null for a name that is not listed (nothing is loaded then) and when the texture cannot
    // be loaded.
    std::shared_ptr<engine::Texture2D> GetAlphaTexture(std::string_view name);
    std::shared_ptr<engine::Texture2D> GetAlphaTexture(const engine::Sprite& sprite);
    // Destroys every cached alpha texture that is still alive and empties the cache.
    void UnLoadAllTexture();

    // After load: builds the cache, one empty entry per listed name, unless it exists.
    void OnAfterDeserialize();
    void OnBeforeSerialize() {}

    std::vector<std::string> names;
    std::optional<std::map<std::string, std::weak_ptr<engine::Texture2D>, std::less<>>> nameDict;

  private:
    static std::shared_ptr<engine::Texture2D> LoadAlphaTexture(std::string_view name);
    static std::unique_ptr<AlphaAtlasManager> LoadConfig();

    static inline std::unique_ptr<AlphaAtlasManager> m_Instance;
};

}  // namespace Tessel
