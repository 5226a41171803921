#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace engine {

class ObjectTemplate;
class Texture2D;

// Textures and object templates packaged with the application, below the package's Resources/
// folder and named by their path relative to it without the extension: the texture
// "res_cn/loading_des5" is Resources/res_cn/loading_des5.png, the template "UI/LoadingPanel" is
// Resources/UI/LoadingPanel.prefab.json. A template's asset references ({"$asset": name}) resolve
// against the packaged resources: Texture2D and Sprite (the whole texture) to packaged textures,
// TextAsset to packaged texts. Loaded assets are cached, as engine::Resources caches texts, until
// `UnloadUnusedAssets` finds nothing else holding them.
class PackagedAssets {
  public:
    // Null, with an error in the log, when the file is missing or is not a readable PNG.
    static std::shared_ptr<Texture2D> LoadTexture(std::string_view name);
    // Null, with an error in the log, when the file is missing, is not a valid template, or
    // refers to an asset the package does not have.
    static std::shared_ptr<ObjectTemplate> LoadTemplate(std::string_view name);

    // Drops cached textures and templates that nothing else holds; returns how many.
    static size_t UnloadUnusedAssets();
};

}  // namespace engine
