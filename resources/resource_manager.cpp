/*
 * Loads assets out of bundle files, asynchronously or at once, and counts the uses of each open
 * bundle. A load resolves the bundle name, files its request in m_LoadRequests, opens the
 * dependencies and the bundle where needed, then takes the filed requests and delivers the
 * results. A filed name is in flight, so later loads of it join instead of opening it again.
 * m_Opening tracks the opens under way, m_LoadedAssetBundles the finished ones. Initialize has to
 * load the manifest first, because folder lookup and dependencies come from it.
 */
#include "resources/resource_manager.h"

#include <algorithm>
#include <exception>

#include "engine/assets/animator_controller.h"
#include "engine/assets/object_template.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/ascii.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "resources/shell_components.h"
#include "util/game_utils.h"
#include "util/log_tools.h"
#include "util/util.h"

namespace Tessel {
namespace {

using engine::AssetType;
using TypeFilter = std::optional<AssetType>;

constexpr std::string_view kManifestBundle = "StreamingAssets";
constexpr std::string_view kBundleExtension = ".assetpack";
constexpr float kPollSeconds = 0.01f;

// An empty filter equals no asset type, so a load without a type is treated as an ordinary bundle
// and has its dependencies looked up.
bool IsManifest(TypeFilter type) {
    return type == AssetType::Manifest;
}

// A callback that throws must not keep the requests after it from being served.
void CallSafely(const AssetCallback& callback, const std::shared_ptr<engine::Object>& result) {
    try {
        callback(result);
    } catch (const std::exception& error) {
        engine::Debug::LogException(error);
    }
}

}  // namespace

void AssetBundleInfo::AddDependence(std::shared_ptr<AssetBundleInfo> abi) {
    dependencies.push_back(std::move(abi));
}

float AssetBundleInfo::m_progress() const {
    return www ? www->Progress() : 0.0f;
}

// Averages this file with its dependencies, each of which is such an average itself: 0.5 for the
// file and 1 and 0 for two dependencies give 1.5 / 3 = 0.5. A record without a request counts 0
// until its open has ended and 1 afterwards, so it does not hold its parent below 1. Reading has a
// side effect: at 1 it clears IsLoading, which ends the loop in ShowProgress.
float AssetBundleInfo::Progress() {
    float own = www ? www->Progress() : (m_openEnded ? 1.0f : 0.0f);
    float sum = 0.0f;
    for (const auto& dependency : dependencies) {
        sum += dependency->Progress();
    }
    float value = (own + sum) / static_cast<float>(dependencies.size() + 1);
    if (value >= 1.0f) {
        IsLoading = false;
    }
    return value;
}

void AssetBundleInfo::Release() {
    www.reset();
    // Taken out first, so a cycle of records ends instead of recursing for ever.
    auto list = std::move(dependencies);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    dependencies.clear();
    for (const auto& dependency : list) {
        dependency->Release();
    }
}

void ResourceManager::Awake() {
    RegisterShellComponents();
}

// Loads the manifest like any other asset, but its type keeps the open from asking for
// dependencies. If the asset arrives as null or as another type, the members keep their values and
// initOK is still called. The callback captures this, so the manager must outlive the load.
void ResourceManager::Initialize(std::string manifestName, std::function<void()> initOK) {
    // Set before the load starts, because each open builds its file path from it.
    m_BaseLocalLoadingURL = Util::GetLocalPath();
    LoadBundleAndAsset(
        std::move(manifestName), "AssetBundleManifest", AssetType::Manifest,
        [this, initOK = std::move(initOK)](const std::shared_ptr<engine::Object>& loaded) {
            if (auto manifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(loaded)) {
                m_AssetBundleManifest = manifest;
                m_AllManifest = manifest->GetAllAssetBundles();
            }
            if (initOK) {
                initOK();
            }
        },
        {}, {});
}

// The path is split into a bundle name and an asset name, both passed on as strings of their own,
// so the caller's view need not outlive this call. No type filter is given here; the typed
// variants below go the same way with one.
void ResourceManager::LoadObjectAsset(std::string_view assetPath, AssetCallback action,
                                      AssetCallback func, ProgressCallback progress) {
    LoadBundleAndAsset(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                       std::nullopt, std::move(action), std::move(func), std::move(progress));
}

void ResourceManager::LoadSpriteAsset(std::string_view assetPath, AssetCallback action,
                                      AssetCallback func, ProgressCallback progress) {
    LoadBundleAndAsset(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                       AssetType::Sprite, std::move(action), std::move(func), std::move(progress));
}

void ResourceManager::LoadTextureAsset(std::string_view assetPath, AssetCallback action,
                                       AssetCallback func, ProgressCallback progress) {
    LoadBundleAndAsset(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                       AssetType::Texture2D, std::move(action), std::move(func),
                       std::move(progress));
}

void ResourceManager::LoadSceneObjectAsset(std::string_view assetPath, AssetCallback action,
                                           AssetCallback func, ProgressCallback progress) {
    LoadBundleAndAsset(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                       AssetType::ObjectTemplate, std::move(action), std::move(func),
                       std::move(progress));
}

void ResourceManager::LoadAnimatorCtrlAsset(std::string_view assetPath, AssetCallback action,
                                            AssetCallback func) {
    LoadBundleAndAsset(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                       AssetType::AnimatorController, std::move(action), std::move(func), {});
}

// The synchronous variants run the callbacks before they return if everything can be opened on the
// spot. If the bundle or one of its dependencies is already being loaded asynchronously, the
// callbacks come later.
void ResourceManager::LoadObjectAssetSync(std::string_view assetPath, AssetCallback action,
                                          AssetCallback func) {
    LoadBundleAndAssetSync(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                           std::nullopt, std::move(action), std::move(func));
}

void ResourceManager::LoadSceneObjectAssetSync(std::string_view assetPath, AssetCallback action,
                                               AssetCallback func) {
    LoadBundleAndAssetSync(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                           AssetType::ObjectTemplate, std::move(action), std::move(func));
}

void ResourceManager::LoadSpriteAssetSync(std::string_view assetPath, AssetCallback action,
                                          AssetCallback func) {
    LoadBundleAndAssetSync(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                           AssetType::Sprite, std::move(action), std::move(func));
}

void ResourceManager::LoadTextureAssetSync(std::string_view assetPath, AssetCallback action,
                                           AssetCallback func) {
    LoadBundleAndAssetSync(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                           AssetType::Texture2D, std::move(action), std::move(func));
}

void ResourceManager::LoadAnimatorCtrlAssetSync(std::string_view assetPath, AssetCallback action,
                                                AssetCallback func) {
    LoadBundleAndAssetSync(GameUtils::GetAbName(assetPath), GameUtils::GetFileName(assetPath),
                           AssetType::AnimatorController, std::move(action), std::move(func));
}

void ResourceManager::LoadBundleAndAsset(std::string abName, std::string assetName,
                                         std::optional<engine::AssetType> type,
                                         AssetCallback action, AssetCallback func,
                                         ProgressCallback progress) {
    StartCoroutine(OnLoadBoundleAndAsset(std::move(abName), std::move(assetName), type,
                                         std::move(action), std::move(func), std::move(progress)));
}

void ResourceManager::LoadBundleAndAssetSync(std::string abName, std::string assetName,
                                             std::optional<engine::AssetType> type,
                                             AssetCallback action, AssetCallback func) {
    OnLoadBoundleAndAssetSync(std::move(abName), std::move(assetName), type, std::move(action),
                              std::move(func));
}

// Gives the key under which requests, opens and records are filed, which is also the path below
// the base folder. "Icons" becomes "icons.assetpack", and if the manifest lists
// "ui/icons.assetpack", that entry is returned; the first entry with a matching file name wins. A
// name containing a slash is taken as complete and not checked against the manifest.
std::string ResourceManager::GetRealAssetPath(std::string_view abName) const {
    if (abName == kManifestBundle) {
        return std::string(abName);
    }
    std::string name = engine::LowerAscii(abName);
    if (!name.ends_with(kBundleExtension)) {
        name += kBundleExtension;
    }
    if (name.find('/') != std::string::npos) {
        return name;
    }
    for (const auto& entry : m_AllManifest) {
        size_t slash = entry.rfind('/');
        std::string_view file = slash == std::string::npos
                                    ? std::string_view(entry)
                                    : std::string_view(entry).substr(slash + 1);
        if (file == name) {
            return entry;
        }
    }
    // The bare name is still returned, so the load goes on and tries that file.
    engine::Debug::LogError("GetRealAssetPath Error:>>" + name);
    return name;
}

// Unless isIngoreDependence is set, an open bundle still gives null while one of its recorded
// dependencies is not open. That sends the load through the open again, which fetches what is
// missing.
std::shared_ptr<AssetBundleInfo> ResourceManager::GetLoadedAssetBundle(
    std::string_view abName, bool isIngoreDependence) const {
    auto found = m_LoadedAssetBundles.find(abName);
    if (found == m_LoadedAssetBundles.end()) {
        return nullptr;
    }
    if (isIngoreDependence) {
        return found->second;
    }
    if (auto record = m_Dependencies.find(abName); record != m_Dependencies.end()) {
        for (const auto& dependency : record->second) {
            if (!m_LoadedAssetBundles.contains(dependency)) {
                return nullptr;
            }
        }
    }
    return found->second;
}

void ResourceManager::AddRefCount(AssetBundleInfo& info) {
    ++info.m_ReferencedCount;
}

void ResourceManager::AddReferencedDepCount(
    const std::vector<std::shared_ptr<AssetBundleInfo>>& list) {
    for (const auto& info : list) {
        AddReferencedCound(*info);
    }
}

// Raises this record and everything linked below it, once for each path. If bundle A links B and
// C, and B links C, one call adds 1 to A, 1 to B and 2 to C. The recursion has no guard of its own
// and relies on the links forming no loop.
void ResourceManager::AddReferencedCound(AssetBundleInfo& info) {
    AddRefCount(info);
    AddReferencedDepCount(info.dependencies);
}

// True makes the caller responsible for the name: it must open the bundle and see that the
// requests are taken or dropped, since until then other loads only join the list. False means the
// request joined a load in flight and the caller has nothing left to do.
bool ResourceManager::FileRequest(const std::string& abName, LoadAssetRequest request) {
    if (auto pending = m_LoadRequests.find(abName); pending != m_LoadRequests.end()) {
        pending->second.push_back(std::move(request));
        return false;
    }
    std::vector<LoadAssetRequest> list;
    list.push_back(std::move(request));
    m_LoadRequests.emplace(abName, std::move(list));
    return true;
}

// The list is kept because GetLoadedAssetBundle and UnloadDependencies need it later. A bundle
// without dependencies gets no entry, and without a manifest the result is empty, so the bundle is
// opened alone.
std::vector<std::string> ResourceManager::RecordDependencies(const std::string& abName) {
    if (!m_AssetBundleManifest) {
        return {};
    }
    auto dependencies = m_AssetBundleManifest->GetAllDependencies(abName);
    if (!dependencies.empty() && !m_Dependencies.contains(abName)) {
        m_Dependencies.emplace(abName, dependencies);
    }
    return dependencies;
}

// Ends a load that cannot be served. The callbacks are not called, and with the entry gone the
// next load of this name starts afresh.
void ResourceManager::DropRequests(const std::string& abName) {
    if (auto pending = m_LoadRequests.find(abName); pending != m_LoadRequests.end()) {
        m_LoadRequests.erase(pending);
    }
    engine::Debug::LogError("OnLoadAsset--->>>" + abName);
}

void ResourceManager::BeginOpen(const std::string& abName, AssetBundleInfo& abi) {
    abi.IsLoading = true;
    abi.abName = abName;
    // The entry itself says that the open is under way; its text names the dependency it is
    // waiting for, empty for none. WaitsOn follows these texts.
    m_Opening[abName].clear();
}

// The use is counted even without a bundle, but only an opened bundle gets into
// m_LoadedAssetBundles, and that is where callers look to tell success from failure.
void ResourceManager::FileOpened(const std::shared_ptr<AssetBundleInfo>& abi,
                                 std::shared_ptr<engine::AssetBundle> bundle) {
    ++abi->m_ReferencedCount;
    if (bundle) {
        abi->m_AssetBundle = std::move(bundle);
        m_LoadedAssetBundles[abi->abName] = abi;
    }
}

// Erasing the entry releases the loads that poll m_Opening. It has to come after FileOpened,
// because they look for the bundle in m_LoadedAssetBundles right afterwards.
void ResourceManager::EndOpen(AssetBundleInfo& abi) {
    abi.m_openEnded = true;
    m_Opening.erase(abi.abName);
}

bool ResourceManager::LinkIfOpen(const std::string& dependency, AssetBundleInfo& abi) {
    auto open = m_LoadedAssetBundles.find(dependency);
    if (open == m_LoadedAssetBundles.end()) {
        return false;
    }
    AddRefCount(*open->second);
    abi.AddDependence(open->second);
    return true;
}

// Follows the waits from one open to the next. Suppose A waits for B, and B now needs A: starting
// from A, the second step reaches B and gives true, so B skips A. If B waited instead, both would
// poll for ever.
bool ResourceManager::WaitsOn(std::string_view from, std::string_view target) const {
    // Each open waits for one thing at a time, so this is a path; a wait is only added where it
    // closes no loop, so the path ends.
    for (size_t step = 0; step <= m_Opening.size(); ++step) {
        if (from == target) {
            return true;
        }
        auto open = m_Opening.find(from);
        if (open == m_Opening.end() || open->second.empty()) {
            return false;
        }
        from = open->second;
    }
    // Reached only when the chain has more steps than there are opens, so it must be circular;
    // true makes the caller skip instead of wait.
    return true;
}

bool ResourceManager::AnyOpening(const std::vector<std::string>& names) const {
    return std::any_of(names.begin(), names.end(),
                       [this](const std::string& name) { return m_Opening.contains(name); });
}

// Decides how a dependency is brought in. An open one is linked and counted. One that nobody is
// loading gets a new linked record, handed back through `record` for the caller to open. For one
// in flight, the asynchronous open waits if that closes no loop; otherwise its name goes into
// m_skipped, neither linked nor counted for now. `record` is set only for Open.
ResourceManager::DependencyStep ResourceManager::WalkDependency(
    const std::string& dependency, const std::shared_ptr<AssetBundleInfo>& abi, bool canWait,
    std::optional<engine::AssetType> type, std::shared_ptr<AssetBundleInfo>& record) {
    if (LinkIfOpen(dependency, *abi)) {
        return DependencyStep::Done;
    }
    // A filed request alone also counts as busy, because a name stays filed before its open begins
    // and after it ends, until its requests are taken.
    if (m_Opening.contains(dependency) || m_LoadRequests.contains(dependency)) {
        if (canWait && m_Opening.contains(dependency) && !WaitsOn(dependency, abi->abName)) {
            return DependencyStep::Wait;
        }
        abi->m_skipped.push_back(dependency);
        return DependencyStep::Done;
    }
    record = std::make_shared<AssetBundleInfo>();
    abi->AddDependence(record);
    // Filed as in flight while it opens: loads of it join, and later walks wait for it.
    FileRequest(dependency, {type, {}, {}, {}});
    return DependencyStep::Open;
}

std::shared_ptr<AssetBundleInfo> ResourceManager::FinishServing(const std::string& abName,
                                                                AssetBundleInfo& abi) {
    // A skipped dependency is counted like a linked one, since unloading lowers it all the same,
    // but not linked: it may link back to this bundle, and records must not form a loop.
    for (const auto& dependency : std::exchange(abi.m_skipped, {})) {
        if (auto open = m_LoadedAssetBundles.find(dependency); open != m_LoadedAssetBundles.end()) {
            AddRefCount(*open->second);
        }
    }
    auto info = GetLoadedAssetBundle(abName, false);
    if (!info) {
        DropRequests(abName);
    }
    return info;
}

// The parameters are taken by value because the routine outlives the call that started it;
// references could dangle after the first wait.
engine::Routine ResourceManager::OnLoadBoundleAndAsset(std::string abName, std::string assetName,
                                                       std::optional<engine::AssetType> type,
                                                       AssetCallback action, AssetCallback func,
                                                       ProgressCallback progress) {
    std::string name = GetRealAssetPath(abName);
    if (!FileRequest(name, {type, std::move(assetName), std::move(func), std::move(action)})) {
        co_return;
    }
    co_await OpenAndServe(name, type, std::move(progress));
}

// Serves a name whose requests are already filed, by a new load or by ReissueJoinedRequests. If
// the bundle and its dependencies are open, only the counts are raised, through the links;
// otherwise a new record goes through the open.
engine::Routine ResourceManager::OpenAndServe(std::string abName,
                                              std::optional<engine::AssetType> type,
                                              ProgressCallback progress) {
    if (auto info = GetLoadedAssetBundle(abName, false)) {
        AddReferencedCound(*info);
        StartCoroutine(OnLoadAsset(abName, info));
        co_return;
    }
    auto abi = std::make_shared<AssetBundleInfo>();
    co_await OnLoadAssetBundle(abName, type, abi, std::move(progress));
    co_await ServeWhenSkippedOpened(std::move(abName), std::move(abi));
}

// Runs after the bundle's own open has ended. It holds the serving back while a skipped dependency
// is still opening, because FinishServing counts only those that are open by then.
engine::Routine ResourceManager::ServeWhenSkippedOpened(std::string abName,
                                                        std::shared_ptr<AssetBundleInfo> abi) {
    while (AnyOpening(abi->m_skipped)) {
        co_await engine::WaitForSeconds{kPollSeconds};
    }
    if (auto info = FinishServing(abName, *abi)) {
        StartCoroutine(OnLoadAsset(abName, info));
    }
}

// Opening a dependency files an entry without asset name or callbacks at the head of the list, and
// only that entry is dropped here. Of three entries, the two that joined are filed again and get a
// routine of their own, which finds the bundle open or, after a failure, tries once more.
void ResourceManager::ReissueJoinedRequests(const std::string& abName) {
    auto pending = m_LoadRequests.find(abName);
    if (pending == m_LoadRequests.end()) {
        return;
    }
    auto list = std::move(pending->second);
    m_LoadRequests.erase(pending);
    if (list.size() < 2) {
        return;  // only the dependency open's own entry
    }
    list.erase(list.begin());
    // Read before the list is moved away. The list is filed again before the routine starts, so
    // the name is in flight when OpenAndServe runs.
    auto type = list.front().assetType;
    m_LoadRequests.emplace(abName, std::move(list));
    StartCoroutine(OpenAndServe(abName, type, {}));
}

// Opens the dependencies one after another and then the bundle, calling itself for a dependency
// nobody is loading. Nothing is returned: the outcome shows in m_LoadedAssetBundles. Dependencies
// get no progress callback, since the parent's Progress includes theirs.
engine::Routine ResourceManager::OnLoadAssetBundle(std::string abName,
                                                   std::optional<engine::AssetType> type,
                                                   std::shared_ptr<AssetBundleInfo> abi,
                                                   ProgressCallback progress) {
    std::string url = m_BaseLocalLoadingURL + abName;
    BeginOpen(abName, *abi);
    if (progress) {
        StartCoroutine(ShowProgress(std::move(progress), abi));
    }
    // Whatever fails, the open ends: loads waiting for it must not wait for ever.
    try {
        // The manifest bundle is opened before there is a manifest to ask.
        auto dependencies =
            IsManifest(type) ? std::vector<std::string>{} : RecordDependencies(abName);
        for (const auto& dependency : dependencies) {
            std::shared_ptr<AssetBundleInfo> record;
            switch (WalkDependency(dependency, abi, true, type, record)) {
                case DependencyStep::Done:
                    break;
                case DependencyStep::Open:
                    // Noted before the nested open starts, so that an open further down whose
                    // dependencies lead back here sees the loop and skips instead of waiting.
                    m_Opening[abName] = dependency;
                    co_await OnLoadAssetBundle(dependency, type, record, {});
                    m_Opening[abName].clear();
                    ReissueJoinedRequests(dependency);
                    break;
                case DependencyStep::Wait:
                    m_Opening[abName] = dependency;
                    while (m_Opening.contains(dependency)) {
                        co_await engine::WaitForSeconds{kPollSeconds};
                    }
                    m_Opening[abName].clear();
                    // Linked and counted like one found open: unloading this bundle lowers it.
                    LinkIfOpen(dependency, *abi);
                    break;
            }
        }
        // The bundle itself may be open already, since a load also comes here when only one of its
        // dependencies was missing.
        if (!m_LoadedAssetBundles.contains(abName)) {
            auto request = engine::AssetBundle::LoadFromFileAsync(url);
            // Stored before the wait, so that Progress can read it while the file loads.
            abi->www = request;
            co_await request;
            if (!request->Bundle()) {
                engine::Debug::LogError(request->Error());
            }
            FileOpened(abi, request->Bundle());
        }
    } catch (const std::exception& error) {
        engine::Debug::LogError(abName + ": " + error.what());
    }
    EndOpen(*abi);
}

// Bundles whose path begins with this prefix, and requests without an asset name, are only opened;
// their callbacks still run, with null.
bool ResourceManager::TakesAssets(std::string_view abName, const LoadAssetRequest& request) {
    return !abName.starts_with("art_scenes_") && !request.assetName.empty();
}

// For this prefix the type the caller asked for is overridden.
std::optional<engine::AssetType> ResourceManager::LoadedType(std::string_view abName,
                                                             const LoadAssetRequest& request) {
    return abName.starts_with("art_config_") ? AssetType::Text : request.assetType;
}

// Each callback is moved out before it runs, so it is called at most once and released right
// afterwards with what it captured. Both get the same result, which may be null.
void ResourceManager::Deliver(LoadAssetRequest& request,
                              const std::shared_ptr<engine::Object>& result) {
    if (auto action = std::exchange(request.sharpFunc, {})) {
        CallSafely(action, result);
    }
    if (auto func = std::exchange(request.luaFunc, {})) {
        CallSafely(func, result);
    }
}

// Taking the list out before serving lets a callback load from the same bundle again: that files a
// new entry instead of growing the list being walked. It also lifts the block that filed requests
// put on unloading.
std::vector<LoadAssetRequest> ResourceManager::TakeRequests(const std::string& abName) {
    auto pending = m_LoadRequests.find(abName);
    if (pending == m_LoadRequests.end()) {
        return {};
    }
    auto list = std::move(pending->second);
    m_LoadRequests.erase(pending);
    return list;
}

// Serves the requests in the order they were filed, each waiting for the one before. A request
// whose asset cannot be loaded is still delivered, with null.
engine::Routine ResourceManager::OnLoadAsset(std::string abName,
                                             std::shared_ptr<AssetBundleInfo> bundleInfo) {
    auto list = TakeRequests(abName);
    for (size_t i = 0; i < list.size(); ++i) {
        std::shared_ptr<engine::Object> result;
        if (TakesAssets(abName, list[i]) && bundleInfo->m_AssetBundle) {
            std::shared_ptr<engine::AssetBundleRequest> load;
            try {
                load = bundleInfo->m_AssetBundle->LoadAssetAsync(list[i].assetName,
                                                                 LoadedType(abName, list[i]));
            } catch (const std::exception& error) {
                engine::Debug::LogError(error.what());
            }
            if (load) {
                co_await load;  // a failed load has logged its error and has no asset
                result = load->Asset();
            }
        }
        Deliver(list[i], result);
    }
}

// Runs beside the open. The value goes out before the pause, so the 1 that ends the loop is still
// reported.
engine::Routine ResourceManager::ShowProgress(ProgressCallback progress,
                                              std::shared_ptr<AssetBundleInfo> bundleInfo) {
    while (bundleInfo->IsLoading) {
        progress(bundleInfo->Progress());
        co_await engine::WaitForSeconds{kPollSeconds};
    }
}

void ResourceManager::OnLoadBoundleAndAssetSync(std::string abName, std::string assetName,
                                                std::optional<engine::AssetType> type,
                                                AssetCallback action, AssetCallback func) {
    std::string name = GetRealAssetPath(abName);
    if (!FileRequest(name, {type, std::move(assetName), std::move(func), std::move(action)})) {
        return;  // served by the asynchronous load in flight
    }
    if (auto info = GetLoadedAssetBundle(name, false)) {
        AddReferencedCound(*info);
        OnLoadAssetSync(name, info);
        return;
    }
    auto abi = std::make_shared<AssetBundleInfo>();
    OnLoadAssetBundleSync(name, type, abi);
    if (AnyOpening(abi->m_skipped)) {
        // Dependencies that asynchronous loads are opening: served once they are open, as a load
        // that joins one in flight is.
        if (!StartCoroutine(ServeWhenSkippedOpened(name, abi))) {
            DropRequests(name);
        }
        return;
    }
    if (auto info = FinishServing(name, *abi)) {
        OnLoadAssetSync(name, info);
    }
}

// The same walk as OnLoadAssetBundle, but this call cannot suspend to let another open go on, so a
// dependency in flight is skipped and never waited for.
void ResourceManager::OnLoadAssetBundleSync(const std::string& abName,
                                            std::optional<engine::AssetType> type,
                                            const std::shared_ptr<AssetBundleInfo>& abi) {
    std::string url = m_BaseLocalLoadingURL + abName;
    BeginOpen(abName, *abi);
    try {
        auto dependencies =
            IsManifest(type) ? std::vector<std::string>{} : RecordDependencies(abName);
        for (const auto& dependency : dependencies) {
            std::shared_ptr<AssetBundleInfo> record;
            if (WalkDependency(dependency, abi, false, type, record) == DependencyStep::Open) {
                OnLoadAssetBundleSync(dependency, type, record);
                ReissueJoinedRequests(dependency);
            }
        }
        // As in the asynchronous open: a bundle opened meanwhile is not opened twice.
        if (!m_LoadedAssetBundles.contains(abName)) {
            abi->www.reset();
            std::shared_ptr<engine::AssetBundle> bundle;
            // Caught here and not by the outer handler, so that FileOpened still runs with a null
            // bundle, as after a failed asynchronous open.
            try {
                bundle = engine::AssetBundle::LoadFromFile(url);
            } catch (const std::exception& error) {
                engine::Debug::LogError(error.what());
            }
            FileOpened(abi, std::move(bundle));
        }
    } catch (const std::exception& error) {
        engine::Debug::LogError(abName + ": " + error.what());
    }
    EndOpen(*abi);
}

void ResourceManager::OnLoadAssetSync(const std::string& abName,
                                      const std::shared_ptr<AssetBundleInfo>& info) {
    auto list = TakeRequests(abName);
    for (auto& request : list) {
        std::shared_ptr<engine::Object> result;
        if (TakesAssets(abName, request) && info->m_AssetBundle) {
            // Any error (damaged bytes, a file cut short since it was opened, the bundle closed
            // by an earlier callback) is logged and delivers null.
            try {
                result =
                    info->m_AssetBundle->LoadAsset(request.assetName, LoadedType(abName, request));
            } catch (const std::exception& error) {
                engine::Debug::LogError(error.what());
            }
        }
        Deliver(request, result);
    }
}

// The dependencies are gone through whether or not the bundle itself was closed.
void ResourceManager::UnloadAssetBundle(std::string_view abName, bool isThorough) {
    std::string name = GetRealAssetPath(abName);
    UnloadAssetBundleInternal(name, isThorough, false);
    UnloadDependencies(name, isThorough);
}

// Lowers the count and closes the bundle when none is left: from 2 to 1 it stays open, from 1 to 0
// it closes. isforce overrides the count but not filed requests, which still need the bundle. The
// lookup ignores dependencies, so a bundle with a missing one can still be unloaded. True means it
// was closed.
bool ResourceManager::UnloadAssetBundleInternal(const std::string& abName, bool isThorough,
                                                bool isforce) {
    auto info = GetLoadedAssetBundle(abName, true);
    if (!info) {
        return false;
    }
    --info->m_ReferencedCount;
    if ((info->m_ReferencedCount > 0 && !isforce) || m_LoadRequests.contains(abName)) {
        return false;
    }
    if (info->m_AssetBundle) {
        info->m_AssetBundle->Unload(isThorough);
    }
    // `info` still holds the record after the erase, so it can be cleared below.
    m_LoadedAssetBundles.erase(abName);
    // Only this record's own links go: the records it points to may still be open for others.
    info->www.reset();
    info->dependencies.clear();
    LogTools::LogDebug(abName + " has been unloaded successfully");
    return true;
}

void ResourceManager::UnloadDependencies(const std::string& abName, bool isThorough) {
    auto record = m_Dependencies.find(abName);
    if (record == m_Dependencies.end()) {
        return;
    }
    // Taken out before the unloads (the same for any acyclic manifest), so a cycle ends.
    auto names = std::move(record->second);
    m_Dependencies.erase(record);
    // Each unload may erase further entries of m_Dependencies; the loop walks a local list and is
    // not disturbed by that.
    for (const auto& dependency : names) {
        UnloadAssetBundle(dependency, isThorough);
    }
}

}  // namespace Tessel
