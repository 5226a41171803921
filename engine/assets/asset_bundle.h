#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_type.h"
#include "engine/core/object.h"

namespace engine {

namespace detail {
class BundleCore;
class BundleSource;
}  // namespace detail
class AssetBundle;

// An asynchronous bundle open: awaitable (`co_await request`), done on the main thread. The work
// (reading the header and index) runs on a worker thread; the result arrives through
// MainThread::Post, so it needs a running frame loop.
class AssetBundleCreateRequest {
  public:
    bool IsDone() const { return m_done; }
    // 0 to 1: header read, index read, bundle delivered (1 exactly when done).
    float Progress() const;
    // The open bundle; null until done, and null when the open failed.
    const std::shared_ptr<AssetBundle>& Bundle() const { return m_bundle; }
    // Empty unless the open failed: the message of the error a synchronous open would throw.
    const std::string& Error() const { return m_error; }

    AssetBundleCreateRequest() = default;
    AssetBundleCreateRequest(const AssetBundleCreateRequest&) = delete;
    AssetBundleCreateRequest& operator=(const AssetBundleCreateRequest&) = delete;

  private:
    friend class AssetBundle;
    std::shared_ptr<std::atomic<float>> m_progress = std::make_shared<std::atomic<float>>(0.0f);
    bool m_done = false;
    std::shared_ptr<AssetBundle> m_bundle;
    std::string m_error;
};

// An asynchronous asset load from a bundle: reading and decoding (PNG, JSON, templates) run on a
// worker thread, the result arrives on the main thread. Awaitable.
class AssetBundleRequest {
  public:
    bool IsDone() const { return m_done; }
    // 0 to 1 by assets read and decoded; 1 exactly when done.
    float Progress() const;
    // The loaded asset; null until done, when the bundle has no such asset, or on failure.
    const std::shared_ptr<Object>& Asset() const { return m_asset; }
    template <class T>
    std::shared_ptr<T> AssetAs() const {
        return std::dynamic_pointer_cast<T>(m_asset);
    }
    // Every asset of a LoadAllAssetsAsync, in index order; the single asset otherwise.
    const std::vector<std::shared_ptr<Object>>& AllAssets() const { return m_assets; }
    // Empty unless the load failed (a damaged asset, the bundle unloaded before it finished).
    const std::string& Error() const { return m_error; }

    AssetBundleRequest() = default;
    AssetBundleRequest(const AssetBundleRequest&) = delete;
    AssetBundleRequest& operator=(const AssetBundleRequest&) = delete;

  private:
    friend class AssetBundle;
    friend class SceneLoader;
    std::shared_ptr<std::atomic<float>> m_progress = std::make_shared<std::atomic<float>>(0.0f);
    bool m_done = false;
    std::shared_ptr<Object> m_asset;
    std::vector<std::shared_ptr<Object>> m_assets;
    std::string m_error;
    // Run on the main thread once done (scene loads chain on it).
    std::function<void()> m_then;
};

// An open asset bundle (format: docs/asset-bundle-format.md). Opening reads only the header and
// the index; each asset is read and decoded when it is first asked for, and later loads return
// the same object until the bundle is unloaded.
//
// Names: the bundle's name is the one written into it and is taken as it is (case-sensitive;
// the shell picks and normalises bundle names). Asset names are matched without regard to ASCII
// case, whole (no extension is added or removed); several assets may share a name if their types
// differ (a texture and the sprite cut from it).
//
// One bundle of a name can be loaded at a time: opening a second one while the first is loaded
// fails with ArgumentError (an asynchronous open reports it in Error()), and nothing of the
// second is kept. Opening and loading run on the main thread; asynchronous work hands its result
// back to it.
class AssetBundle : public Object {
  public:
    // Throw IoError (file missing or unreadable), FormatError (not a bundle, damaged, truncated;
    // the message names the bundle and what is wrong) or ArgumentError (a bundle of that name is
    // loaded already).
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes);
    // The same, with the reading on a worker thread; errors are delivered in the request.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(std::string path);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::string bytes);

    // The loaded bundles in the order they were opened.
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
    static std::shared_ptr<AssetBundle> FindLoaded(std::string_view name);
    static void UnloadAllAssetBundles(bool unloadAllLoadedObjects);

    // A bundle dropped without Unload is unloaded with its objects kept.
    ~AssetBundle() override;

    // The bundles this one declared it depends on, as written by the packaging tool.
    const std::vector<std::string>& Dependencies() const;
    bool IsUnloaded() const { return IsDestroyed(); }

    bool Contains(std::string_view name) const;
    // Every asset name once, in index order.
    std::vector<std::string> GetAllAssetNames() const;
    // The names of its scene assets, in index order.
    std::vector<std::string> GetAllSceneNames() const;
    bool ContainsScene(std::string_view name) const;

    // The asset of that name and type (`Object`: the first of that name), or null when there is
    // none. Throws FormatError for an asset whose bytes are damaged, MissingReferenceError once
    // the bundle is unloaded.
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name) {
        return std::dynamic_pointer_cast<T>(LoadAsset(name, AssetTypeFilter<T>()));
    }
    std::shared_ptr<Object> LoadAsset(std::string_view name, std::optional<AssetType> type);
    // Every asset (of the type), in index order.
    std::vector<std::shared_ptr<Object>> LoadAllAssets(std::optional<AssetType> type = {});
    template <class T>
    std::vector<std::shared_ptr<T>> LoadAllAssets() {
        std::vector<std::shared_ptr<T>> typed;
        for (auto& asset : LoadAllAssets(AssetTypeFilter<T>())) {
            typed.push_back(std::dynamic_pointer_cast<T>(asset));
        }
        return typed;
    }

    // Asynchronous forms: a missing asset completes with a null asset; a damaged one completes
    // with Error() set (and an error line in the log).
    template <class T>
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name) {
        return LoadAssetAsync(name, AssetTypeFilter<T>());
    }
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name,
                                                       std::optional<AssetType> type);
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(std::optional<AssetType> type = {});

    // Closes the bundle: with `unloadAllLoadedObjects` every asset loaded from it is destroyed
    // (handles to them read as empty, textures free their pixels); without, they stay usable and
    // only the bundle goes. Loads still running then complete with an error. Further loads throw
    // MissingReferenceError. Unloading twice does nothing.
    void Unload(bool unloadAllLoadedObjects);

    // Internal: bundles are made by the static openers.
    explicit AssetBundle(std::shared_ptr<detail::BundleCore> core);

  protected:
    void DestroyNow() override;

  private:
    using SourceFactory = std::function<std::unique_ptr<detail::BundleSource>()>;

    static std::shared_ptr<AssetBundle> Register(std::shared_ptr<detail::BundleCore> core);
    static std::shared_ptr<AssetBundleCreateRequest> OpenAsync(SourceFactory makeSource,
                                                               std::string label);
    static std::shared_ptr<AssetBundleRequest> LoadEntriesAsync(
        std::shared_ptr<detail::BundleCore> core, std::vector<size_t> entries);
    detail::BundleCore& Core() const;

    std::shared_ptr<detail::BundleCore> m_core;
};

}  // namespace engine
