/*
 * Looks up alpha textures by atlas name and loads them from PNG files when first asked.
 * GetInstance reads the list of names from a bundle, and OnAfterDeserialize turns it into
 * nameDict, which serves both as the list of permitted names and as the cache. GetAlphaTexture
 * refuses names outside nameDict before touching the disk. Callers own the textures, as the cache
 * holds weak pointers only. Problems with the files are logged and end in a null texture or an
 * empty configuration.
 */
#include "resources/alpha_atlas_manager.h"

#include <fstream>
#include <sstream>

#include "engine/assets/asset_bundle.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"

namespace Tessel {
namespace {

constexpr std::string_view kConfigName = "AlphaAtlasConfig";
constexpr std::string_view kConfigClass = "AlphaAtlasManager";

// The resources folder of the configuration, relative to the Resources root.
std::string ResourceFolder() {
    // Cuts "Resources/TextureAlphaAtlas/" down to "TextureAlphaAtlas/". The closing slash stays,
    // so callers append a file name directly.
    constexpr std::string_view prefix = "Resources/";
    return std::string(AlphaAtlasManager::TEXTURE_ALPHA_ATLAS_PATH.substr(prefix.size()));
}

}  // namespace

AlphaAtlasManager& AlphaAtlasManager::GetInstance() {
    if (!m_Instance) {
        m_Instance = LoadConfig();
        if (!m_Instance) {
            engine::Debug::Log("AlphaAtlasConfig.asset No Find!");
            m_Instance = std::make_unique<AlphaAtlasManager>();
        }
        // Needed for the empty fallback instance, whose nameDict is not built yet. For a loaded
        // one it returns at once, because FromDataAsset has already run it.
        m_Instance->OnAfterDeserialize();
    }
    return *m_Instance;
}

// Destroys the instance, so references obtained from GetInstance earlier must not be used
// afterwards. Textures that callers hold stay alive.
void AlphaAtlasManager::ResetInstance() {
    m_Instance.reset();
}

std::unique_ptr<AlphaAtlasManager> AlphaAtlasManager::LoadConfig() {
    auto file = engine::Resources::FindFile(ResourceFolder() + std::string(kConfigName));
    if (!file) {
        return nullptr;
    }
    try {
        auto bundle = engine::AssetBundle::LoadFromFile(*file);
        auto data = bundle->LoadAsset<engine::DataAsset>(kConfigName);
        // Only the data is wanted: the bundle closes at once and its name is free again.
        bundle->Unload(false);
        if (!data) {
            engine::Debug::LogError(*file + ": no data asset \"AlphaAtlasConfig\"");
            return nullptr;
        }
        return FromDataAsset(*data);
    } catch (const std::runtime_error& error) {
        engine::Debug::LogError(error.what());
    } catch (const engine::ArgumentError& error) {
        engine::Debug::LogError(error.what());
    }
    return nullptr;
}

std::unique_ptr<AlphaAtlasManager> AlphaAtlasManager::FromDataAsset(
    const engine::DataAsset& asset) {
    if (asset.ClassName() != kConfigClass) {
        throw engine::FormatError("data asset '" + asset.Name() + "' is of class '" +
                                  asset.ClassName() + "', not AlphaAtlasManager");
    }
    const engine::Json& data = asset.Data();
    auto manager = std::make_unique<AlphaAtlasManager>();
    // Null data, or an object without "names", is accepted and gives an empty list. Other kinds of
    // data, such as a list or a number at the top level, end in the exception below.
    if (data.is_object() && data.contains("names")) {
        const engine::Json& list = data["names"];
        if (!list.is_array()) {
            throw engine::FormatError("data asset '" + asset.Name() + "': names is not a list");
        }
        for (const auto& name : list) {
            if (!name.is_string()) {
                throw engine::FormatError("data asset '" + asset.Name() +
                                          "': names holds something other than a text");
            }
            manager->names.push_back(name.get<std::string>());
        }
    } else if (!data.is_object() && !data.is_null()) {
        throw engine::FormatError("data asset '" + asset.Name() + "': data is not an object");
    }
    manager->OnAfterDeserialize();
    return manager;
}

// Only names is written; the cache is rebuilt from it when the asset is read back.
engine::DataAsset AlphaAtlasManager::ToDataAsset(std::string name) {
    OnBeforeSerialize();
    return engine::DataAsset(std::move(name), std::string(kConfigClass),
                             engine::Json{{"names", names}});
}

void AlphaAtlasManager::OnAfterDeserialize() {
    // A filled optional marks the cache as built, even when it has no entries. Names added to the
    // list later are therefore not found until nameDict is reset and this runs again. A name
    // listed twice gets a single entry.
    if (nameDict) {
        return;
    }
    nameDict.emplace();
    for (const auto& name : names) {
        nameDict->emplace(name, std::weak_ptr<engine::Texture2D>());
    }
}

std::shared_ptr<engine::Texture2D> AlphaAtlasManager::LoadAlphaTexture(std::string_view name) {
    // Atlas "ui" leads to the texture name "ui_alpha" and the file "ui_alpha.png" in the resource
    // folder.
    std::string alphaName = std::string(name) + "_alpha";
    auto file = engine::Resources::FindFile(ResourceFolder() + alphaName + ".png");
    if (!file) {
        return nullptr;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        engine::Debug::LogError("cannot read " + *file);
        return nullptr;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    try {
        return engine::Texture2D::DecodePng(alphaName, bytes.str());
    } catch (const engine::FormatError& error) {
        engine::Debug::LogError(*file + ": " + error.what());
        return nullptr;
    }
}

std::shared_ptr<engine::Texture2D> AlphaAtlasManager::GetAlphaTexture(std::string_view name) {
    if (!nameDict) {
        return nullptr;
    }
    auto entry = nameDict->find(name);
    if (entry == nameDict->end()) {
        return nullptr;
    }
    auto texture = entry->second.lock();
    // Holding a pointer is not enough: a texture may have been destroyed, for example by
    // UnLoadAllTexture, while a caller still owns it. Both cases load a fresh one.
    if (!texture || texture->IsDestroyed()) {
        texture = LoadAlphaTexture(name);
        // After a failed load this stores an empty pointer, so the next request tries the file
        // again.
        entry->second = texture;
    }
    return texture;
}

std::shared_ptr<engine::Texture2D> AlphaAtlasManager::GetAlphaTexture(
    const engine::Sprite& sprite) {
    return sprite.Texture() ? GetAlphaTexture(sprite.Texture()->Name()) : nullptr;
}

void AlphaAtlasManager::UnLoadAllTexture() {
    if (!nameDict) {
        return;
    }
    for (auto& [name, cached] : *nameDict) {
        if (auto texture = cached.lock(); texture && !texture->IsDestroyed()) {
            // Destroys the texture even if callers still hold it; they then see IsDestroyed() as
            // true.
            engine::Object::DestroyImmediate(texture.get());
        }
        // Only the pointer is cleared. The key stays, so the name remains listed and its texture
        // can be loaded again.
        cached.reset();
    }
}

}  // namespace Tessel
