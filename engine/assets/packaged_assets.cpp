/*
 * Loads textures and object templates from the Resources folder by name and shares them through
 * two caches. A load checks the name, finds the file and looks in the cache; on a miss it reads,
 * decodes and stores. Failures are logged, give null and are not cached, so the next request tries
 * again. Loading a template calls back for the assets it names, which sends its textures through
 * the same cache.
 */
#include "engine/assets/packaged_assets.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "engine/assets/asset_type.h"
#include "engine/assets/object_template.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/resources.h"

namespace engine {
namespace {

// Guards both maps. It is held for lookups, inserts and unloading, not while files are read or
// decoded.
std::mutex g_cacheMutex;
// Keyed by full path, root included, so a load under a new root does not meet entries of the old
// one.
std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> g_textures;
std::map<std::string, std::shared_ptr<ObjectTemplate>, std::less<>> g_templates;

// The file of a packaged resource, or nothing (with the error logged).
std::optional<std::string> FindPackaged(std::string_view name, std::string_view extension,
                                        std::string_view kind) {
    if (!Resources::IsNameInside(name)) {
        Debug::LogError("the packaged " + std::string(kind) + " name '" + std::string(name) +
                        "' is not a path inside Resources/");
        return std::nullopt;
    }
    std::string path = Resources::Root() + "/" + std::string(name) + std::string(extension);
    std::error_code error;
    // With an error code, a path that cannot be examined counts as missing instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        Debug::LogError("there is no packaged " + std::string(kind) + " '" + std::string(name) +
                        "' (" + path + ")");
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // Streaming a buffer that yields no characters sets the fail bit, so an empty file is reported
    // as unreadable too.
    if (!(in && bytes << in.rdbuf())) {
        Debug::LogError("cannot read " + path);
        return std::nullopt;
    }
    return bytes.str();
}

template <class T>
std::shared_ptr<T> Cached(const std::map<std::string, std::shared_ptr<T>, std::less<>>& cache,
                          const std::string& path) {
    // The shared_ptr is copied under the lock, so an unload right after cannot take the asset from
    // the caller.
    std::lock_guard lock(g_cacheMutex);
    auto found = cache.find(path);
    return found == cache.end() ? nullptr : found->second;
}

// Two threads loading the same file at once both decode it; the first one cached wins.
template <class T>
std::shared_ptr<T> Keep(std::map<std::string, std::shared_ptr<T>, std::less<>>& cache,
                        const std::string& path, std::shared_ptr<T> asset) {
    std::lock_guard lock(g_cacheMutex);
    // try_emplace leaves an existing entry alone and gives it back, so both threads end with the
    // same object.
    return cache.try_emplace(path, std::move(asset)).first->second;
}

// "ui/panel" gives "panel"; a name without a slash is kept whole.
std::string BaseName(std::string_view name) {
    auto slash = name.find_last_of('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::shared_ptr<Object> ResolvePackaged(std::string_view name, AssetType type) {
    switch (type) {
        case AssetType::Texture2D:
            return PackagedAssets::LoadTexture(name);
        case AssetType::Sprite: {
            auto texture = PackagedAssets::LoadTexture(name);
            if (!texture) {
                return nullptr;
            }
            // The sprite covers the whole texture: 64 by 32 pixels gives {0, 0, 64, 32}. A sprite
            // is made anew on each call; only the texture is cached.
            Rect whole{0, 0, static_cast<float>(texture->Width()),
                       static_cast<float>(texture->Height())};
            return std::make_shared<Sprite>(texture->Name(), texture, whole);
        }
        case AssetType::Text:
            return Resources::LoadText(name);
        default:
            Debug::LogError("a packaged template cannot refer to the " +
                            std::string(AssetTypeName(type)) + " '" + std::string(name) + "'");
            return nullptr;
    }
}

}  // namespace

std::shared_ptr<Texture2D> PackagedAssets::LoadTexture(std::string_view name) {
    // The file must exist even for a cached asset: once it is gone, the load fails.
    auto path = FindPackaged(name, ".png", "texture");
    if (!path) {
        return nullptr;
    }
    if (auto cached = Cached(g_textures, *path)) {
        return cached;
    }
    auto bytes = ReadFile(*path);
    if (!bytes) {
        return nullptr;
    }
    try {
        return Keep(g_textures, *path, Texture2D::DecodePng(BaseName(name), *bytes));
    } catch (const std::exception& error) {
        Debug::LogError("the packaged texture '" + std::string(name) +
                        "' is not loaded: " + error.what());
        return nullptr;
    }
}

std::shared_ptr<ObjectTemplate> PackagedAssets::LoadTemplate(std::string_view name) {
    auto path = FindPackaged(name, ".prefab.json", "template");
    if (!path) {
        return nullptr;
    }
    if (auto cached = Cached(g_templates, *path)) {
        return cached;
    }
    auto text = ReadFile(*path);
    if (!text) {
        return nullptr;
    }
    try {
        // ResolvePackaged runs inside FromJson and may take the cache lock, which one thread
        // cannot take twice. It works because parsing is over before Keep locks.
        return Keep(g_templates, *path,
                    ObjectTemplate::FromJson(BaseName(name), *text, ResolvePackaged));
    } catch (const std::exception& error) {
        Debug::LogError("the packaged template '" + std::string(name) +
                        "' is not loaded: " + error.what());
        return nullptr;
    }
}

size_t PackagedAssets::UnloadUnusedAssets() {
    std::lock_guard lock(g_cacheMutex);
    // A count of 1 means that only the cache still holds the asset. Under the lock no load can
    // hand out another reference meanwhile.
    auto unused = [](const auto& entry) { return entry.second.use_count() == 1; };
    // Templates first: a dropped template may leave its textures unused.
    size_t dropped = std::erase_if(g_templates, unused);
    // The sum covers both maps: a template and a texture that only it kept in use give 2.
    return dropped + std::erase_if(g_textures, unused);
}

}  // namespace engine
