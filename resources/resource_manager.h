#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/asset_type.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "frame/base.h"

namespace Tessel {

// Receives the loaded asset, or null. Script functions arrive in the same form from the script
// host: calling one and then dropping it releases it.
using AssetCallback = std::function<void(const std::shared_ptr<engine::Object>&)>;
// Receives the loading progress from 0 to 1.
using ProgressCallback = std::function<void(float)>;

// The record of one open (or opening) bundle.
class AssetBundleInfo {
  public:
    std::shared_ptr<engine::AssetBundle> m_AssetBundle;
    int m_ReferencedCount = 0;
    std::vector<std::shared_ptr<AssetBundleInfo>> dependencies;
    std::shared_ptr<engine::AssetBundleCreateRequest> www;
    bool IsLoading = false;
    std::string abName;

    void AddDependence(std::shared_ptr<AssetBundleInfo> abi);
    // The pending open request's progress, or 0 without one.
    float m_progress() const;
    // (own progress + the dependencies' Progress) / (dependency count + 1). A record whose open
    // has ended without a pending request (found open already, opened synchronously) counts as
    // 1, so a parent's report always reaches 1. Reaching 1 clears IsLoading.
    float Progress();
    // Clears the request and releases every dependency record recursively, then drops the list.
    void Release();

  private:
    friend class ResourceManager;
    bool m_openEnded = false;
    // Dependencies its open could not wait for (see ResourceManager); it is served once their
    // opens have ended.
    std::vector<std::string> m_skipped;
};

// One asset wanted from a bundle.
struct LoadAssetRequest {
    // Empty: any type.
    std::optional<engine::AssetType> assetType;
    std::string assetName;
    AssetCallback luaFunc;
    AssetCallback sharpFunc;
};

// Opens asset bundles on demand, loads single assets out of them, follows the manifest's
// dependency lists and closes a bundle when its reference count drops to zero (registered as
// "ResourceManager"). Main thread only; the asynchronous loaders run as routines of this
// component. Every load other than the manifest's must wait for Initialize's callback.
//
// Loaders take an asset path (Art/UI/Icons/Star): the bundle is GameUtils::GetAbName of it, the
// asset GameUtils::GetFileName. The asset, or null, is always delivered through the callbacks.
// Bundles named "art_scenes_..." are only opened (their scenes load by name); assets of
// "art_config_..." bundles are loaded as text whatever type was asked for; an empty asset name
// only opens the bundle.
//
// Two rules the reference-counting scheme needs settled:
// - Pending requests are filed, taken and dropped under the normalised bundle name
//   (GetRealAssetPath), so every spelling of a bundle reaches the same queue.
// - A progress report always ends with 1: records that never get a pending request of their own
//   (found open already, opened synchronously) count as complete once their open has ended.
// And repairs where the plain scheme would strand requests or miscount:
// - A bundle that waited for a dependency being opened by another load links and counts that
//   dependency like one found open, so unloading it later lowers only what it raised.
// - Requests that joined a bundle while it was being opened as a dependency go on as a load of
//   their own once that open ends, instead of being dropped with the dependency's entry.
// - A callback that throws is logged; a request whose asset cannot be loaded (damaged bytes, a
//   file cut short since it was opened, bundle closed meanwhile) receives null. Either way the
//   requests after it are still served.
// - One dependency walk serves both opens. A dependency being opened by another load is waited
//   for until that open ends (not until its requests are served), unless the open waits, through
//   the opens it waits for, on this one (a cycle in the manifest), or this open is synchronous:
//   then it is skipped, and this bundle's requests are served once the skipped open has ended
//   (a synchronous load then completes later, as one that joins a load in flight does). So no
//   load waits for ever, and unloading stays finite.
// - A synchronous open, like the asynchronous one, does not open a bundle that is open already.
// - Whatever an open fails on is logged and ends the open.
class ResourceManager : public Manager {
  public:
    // Starts loading the manifest "AssetBundleManifest" of the bundle `manifestName`
    // ("StreamingAssets") from Util::GetLocalPath(); `initOK` is called once it is loaded (also
    // when the asset was missing). A bundle that does not open never calls it.
    void Initialize(std::string manifestName, std::function<void()> initOK);

    void LoadObjectAsset(std::string_view assetPath, AssetCallback action = {},
                         AssetCallback func = {}, ProgressCallback progress = {});
    void LoadSpriteAsset(std::string_view assetPath, AssetCallback action = {},
                         AssetCallback func = {}, ProgressCallback progress = {});
    void LoadTextureAsset(std::string_view assetPath, AssetCallback action = {},
                          AssetCallback func = {}, ProgressCallback progress = {});
    void LoadSceneObjectAsset(std::string_view assetPath, AssetCallback action = {},
                              AssetCallback func = {}, ProgressCallback progress = {});
    void LoadAnimatorCtrlAsset(std::string_view assetPath, AssetCallback action = {},
                               AssetCallback func = {});

    void LoadObjectAssetSync(std::string_view assetPath, AssetCallback action = {},
                             AssetCallback func = {});
    void LoadSceneObjectAssetSync(std::string_view assetPath, AssetCallback action = {},
                                  AssetCallback func = {});
    void LoadSpriteAssetSync(std::string_view assetPath, AssetCallback action = {},
                             AssetCallback func = {});
    void LoadTextureAssetSync(std::string_view assetPath, AssetCallback action = {},
                              AssetCallback func = {});
    void LoadAnimatorCtrlAssetSync(std::string_view assetPath, AssetCallback action = {},
                                   AssetCallback func = {});

    // Lowers the bundle's count and closes it at zero (`isThorough`: destroying what was loaded
    // from it); the first unload after the bundle was opened also unloads each dependency once.
    void UnloadAssetBundle(std::string_view abName, bool isThorough);

    // "StreamingAssets" unchanged; otherwise lower-cased with ".assetpack" appended when
    // missing, and, without a folder, the first manifest entry with that file name.
    std::string GetRealAssetPath(std::string_view abName) const;
    // The open record, or null; unless `isIngoreDependence`, also null while one of the
    // recorded dependencies is not open.
    std::shared_ptr<AssetBundleInfo> GetLoadedAssetBundle(std::string_view abName,
                                                          bool isIngoreDependence) const;

    // The typed loaders' common entry points: `type` empty loads any object.
    void LoadBundleAndAsset(std::string abName, std::string assetName,
                            std::optional<engine::AssetType> type, AssetCallback action,
                            AssetCallback func, ProgressCallback progress);
    void LoadBundleAndAssetSync(std::string abName, std::string assetName,
                                std::optional<engine::AssetType> type, AssetCallback action,
                                AssetCallback func);

    // Adds 1 to the record, and through AddReferencedDepCount to every record reachable through
    // its dependency lists, once per path.
    static void AddRefCount(AssetBundleInfo& info);
    static void AddReferencedDepCount(const std::vector<std::shared_ptr<AssetBundleInfo>>& list);
    static void AddReferencedCound(AssetBundleInfo& info);

    const std::string& BaseLocalLoadingURL() const { return m_BaseLocalLoadingURL; }
    const std::vector<std::string>& AllManifest() const { return m_AllManifest; }
    const std::shared_ptr<engine::AssetBundleManifest>& AssetBundleManifest() const {
        return m_AssetBundleManifest;
    }
    const std::map<std::string, std::vector<std::string>, std::less<>>& Dependencies() const {
        return m_Dependencies;
    }
    const std::map<std::string, std::shared_ptr<AssetBundleInfo>, std::less<>>& LoadedAssetBundles()
        const {
        return m_LoadedAssetBundles;
    }
    const std::map<std::string, std::vector<LoadAssetRequest>, std::less<>>& LoadRequests() const {
        return m_LoadRequests;
    }

  protected:
    void Awake() override;

  private:
    engine::Routine OnLoadBoundleAndAsset(std::string abName, std::string assetName,
                                          std::optional<engine::AssetType> type,
                                          AssetCallback action, AssetCallback func,
                                          ProgressCallback progress);
    // Steps after filing: count an open bundle or open it, then serve the requests.
    engine::Routine OpenAndServe(std::string abName, std::optional<engine::AssetType> type,
                                 ProgressCallback progress);
    // Ends a dependency open's entry in the requests. Loads of the bundle that joined it while it
    // was opened go on as if issued now: served, counted and failed like any other load.
    void ReissueJoinedRequests(const std::string& abName);
    engine::Routine OnLoadAssetBundle(std::string abName, std::optional<engine::AssetType> type,
                                      std::shared_ptr<AssetBundleInfo> abi,
                                      ProgressCallback progress);
    engine::Routine OnLoadAsset(std::string abName, std::shared_ptr<AssetBundleInfo> bundleInfo);
    engine::Routine ShowProgress(ProgressCallback progress,
                                 std::shared_ptr<AssetBundleInfo> bundleInfo);

    void OnLoadBoundleAndAssetSync(std::string abName, std::string assetName,
                                   std::optional<engine::AssetType> type, AssetCallback action,
                                   AssetCallback func);
    void OnLoadAssetBundleSync(const std::string& abName, std::optional<engine::AssetType> type,
                               const std::shared_ptr<AssetBundleInfo>& abi);
    void OnLoadAssetSync(const std::string& abName, const std::shared_ptr<AssetBundleInfo>& info);

    // The dependency walk of both opens, one dependency at a time: links and counts it when it is
    // open; Open: `record` is made, linked and filed, and the caller opens it; Wait: the
    // (asynchronous) caller waits while it is being opened, then links it if it opened; skips it
    // otherwise.
    enum class DependencyStep { Done, Open, Wait };
    DependencyStep WalkDependency(const std::string& dependency,
                                  const std::shared_ptr<AssetBundleInfo>& abi, bool canWait,
                                  std::optional<engine::AssetType> type,
                                  std::shared_ptr<AssetBundleInfo>& record);
    bool LinkIfOpen(const std::string& dependency, AssetBundleInfo& abi);
    // Whether the open of `from` waits for `target`'s, directly or through others.
    bool WaitsOn(std::string_view from, std::string_view target) const;
    bool AnyOpening(const std::vector<std::string>& names) const;
    void BeginOpen(const std::string& abName, AssetBundleInfo& abi);
    // Counts the record's own reference and registers the bundle, if the file opened.
    void FileOpened(const std::shared_ptr<AssetBundleInfo>& abi,
                    std::shared_ptr<engine::AssetBundle> bundle);
    void EndOpen(AssetBundleInfo& abi);
    engine::Routine ServeWhenSkippedOpened(std::string abName,
                                           std::shared_ptr<AssetBundleInfo> abi);
    // After an open: counts the skipped dependencies that opened, and gives the record to serve
    // from, or null after dropping the requests when the bundle is not fully loaded.
    std::shared_ptr<AssetBundleInfo> FinishServing(const std::string& abName, AssetBundleInfo& abi);

    // Files the request; false when it joined a load already in flight.
    bool FileRequest(const std::string& abName, LoadAssetRequest request);
    std::vector<LoadAssetRequest> TakeRequests(const std::string& abName);
    // The manifest's dependency list of a bundle, recorded the first time it is opened.
    std::vector<std::string> RecordDependencies(const std::string& abName);
    // Drops the requests of a bundle that did not open, with the error line.
    void DropRequests(const std::string& abName);
    // Whether an asset is taken for the request, and as which type.
    static bool TakesAssets(std::string_view abName, const LoadAssetRequest& request);
    static std::optional<engine::AssetType> LoadedType(std::string_view abName,
                                                       const LoadAssetRequest& request);
    static void Deliver(LoadAssetRequest& request, const std::shared_ptr<engine::Object>& result);

    bool UnloadAssetBundleInternal(const std::string& abName, bool isThorough, bool isforce);
    void UnloadDependencies(const std::string& abName, bool isThorough);

    std::string m_BaseLocalLoadingURL;
    std::vector<std::string> m_AllManifest;
    std::shared_ptr<engine::AssetBundleManifest> m_AssetBundleManifest;
    std::map<std::string, std::vector<std::string>, std::less<>> m_Dependencies;
    std::map<std::string, std::shared_ptr<AssetBundleInfo>, std::less<>> m_LoadedAssetBundles;
    std::map<std::string, std::vector<LoadAssetRequest>, std::less<>> m_LoadRequests;
    // The bundles being opened, each with the bundle its open waits for (empty while it waits
    // for nothing but its own file).
    std::map<std::string, std::string, std::less<>> m_Opening;
};

}  // namespace Tessel
