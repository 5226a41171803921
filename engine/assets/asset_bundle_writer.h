#pragma once

#include <string>
#include <vector>

#include "engine/assets/asset_type.h"
#include "engine/assets/json_values.h"

namespace engine {

class AssetBundleManifest;
class DataAsset;
class Texture2D;

// Builds a bundle file (docs/asset-bundle-format.md) from assets in memory: the packaging tool's
// and the tests' way of making bundles. Contents are written as given; they are checked when
// the bundle's assets are loaded.
class AssetBundleWriter {
  public:
    // The name the bundle is known by once opened ("art_ui_icons.assetpack", "StreamingAssets").
    // Throws ArgumentError for an empty name.
    explicit AssetBundleWriter(std::string bundleName);

    // A bundle this one depends on, recorded in the index.
    AssetBundleWriter& AddDependency(std::string bundleName);

    // Adds an asset's bytes as they go into the file. Throws ArgumentError for an empty name or
    // one already used for the same type (names compare without regard to ASCII case).
    AssetBundleWriter& Add(std::string name, AssetType type, std::string bytes);
    AssetBundleWriter& AddText(std::string name, std::string bytes);
    AssetBundleWriter& AddPng(std::string name, std::string png);
    AssetBundleWriter& AddTexture(std::string name, const Texture2D& texture);
    // Sprites, shaders, materials, animator controllers, templates and scenes are JSON.
    AssetBundleWriter& AddJson(std::string name, AssetType type, const Json& description);
    AssetBundleWriter& AddData(const DataAsset& data);
    // Stored under the name "AssetBundleManifest".
    AssetBundleWriter& AddManifest(const AssetBundleManifest& manifest);

    size_t AssetCount() const { return m_assets.size(); }

    // The whole file.
    std::string ToBytes() const;
    // Writes the file through a temporary file beside it, so a failed write never leaves a
    // partial bundle under `path`. Throws IoError.
    void WriteFile(const std::string& path) const;

  private:
    struct Pending {
        std::string name;
        AssetType type;
        std::string bytes;
    };

    std::string m_name;
    std::vector<std::string> m_dependencies;
    std::vector<Pending> m_assets;
};

}  // namespace engine
