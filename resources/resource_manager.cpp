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
    dependencies.clear();
    for (const auto& dependency : list) {
        dependency->Release();
    }
}

void ResourceManager::Awake() {
    RegisterShellComponents();
}

void ResourceManager::Initialize(std::string manifestName, std::function<void()> initOK) {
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
    engine::Debug::LogError("GetRealAssetPath Error:>>" + name);
    return name;
}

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

void ResourceManager::AddReferencedCound(AssetBundleInfo& info) {
    AddRefCount(info);
    AddReferencedDepCount(info.dependencies);
}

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

void ResourceManager::DropRequests(const std::string& abName) {
    if (auto pending = m_LoadRequests.find(abName); pending != m_LoadRequests.end()) {
        m_LoadRequests.erase(pending);
    }
    engine::Debug::LogError("OnLoadAsset--->>>" + abName);
}

void ResourceManager::Register(const std::shared_ptr<AssetBundleInfo>& abi,
                               std::shared_ptr<engine::AssetBundle> bundle) {
    abi->m_AssetBundle = std::move(bundle);
    m_LoadedAssetBundles[abi->abName] = abi;
}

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

engine::Routine ResourceManager::OpenAndServe(std::string abName,
                                              std::optional<engine::AssetType> type,
                                              ProgressCallback progress) {
    auto info = GetLoadedAssetBundle(abName, false);
    if (info) {
        AddReferencedCound(*info);
    } else {
        co_await OnLoadAssetBundle(abName, type, std::make_shared<AssetBundleInfo>(),
                                   std::move(progress), {});
        info = GetLoadedAssetBundle(abName, false);
        if (!info) {
            DropRequests(abName);
            co_return;
        }
    }
    StartCoroutine(OnLoadAsset(abName, info));
}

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
    auto type = list.front().assetType;
    m_LoadRequests.emplace(abName, std::move(list));
    StartCoroutine(OpenAndServe(abName, type, {}));
}

engine::Routine ResourceManager::OnLoadAssetBundle(std::string abName,
                                                   std::optional<engine::AssetType> type,
                                                   std::shared_ptr<AssetBundleInfo> abi,
                                                   ProgressCallback progress,
                                                   std::vector<std::string> chain) {
    std::string url = m_BaseLocalLoadingURL + abName;
    abi->IsLoading = true;
    if (progress) {
        StartCoroutine(ShowProgress(std::move(progress), abi));
    }
    abi->abName = abName;
    chain.push_back(abName);

    if (!IsManifest(type)) {
        for (const auto& dependency : RecordDependencies(abName)) {
            if (auto open = m_LoadedAssetBundles.find(dependency);
                open != m_LoadedAssetBundles.end()) {
                AddRefCount(*open->second);
                abi->AddDependence(open->second);
            } else if (m_LoadRequests.contains(dependency)) {
                // A bundle waiting for one of its own dependants (a cycle in the manifest)
                // would wait for ever: it is skipped like a synchronous open skips it.
                if (std::find(chain.begin(), chain.end(), dependency) != chain.end()) {
                    continue;
                }
                while (m_LoadRequests.contains(dependency)) {
                    co_await engine::WaitForSeconds{kPollSeconds};
                }
                // Linked and counted like one found open: unloading this bundle lowers it.
                if (auto opened = m_LoadedAssetBundles.find(dependency);
                    opened != m_LoadedAssetBundles.end()) {
                    AddRefCount(*opened->second);
                    abi->AddDependence(opened->second);
                }
            } else {
                auto record = std::make_shared<AssetBundleInfo>();
                abi->AddDependence(record);
                FileRequest(dependency, {type, {}, {}, {}});
                co_await OnLoadAssetBundle(dependency, type, record, {}, chain);
                ReissueJoinedRequests(dependency);
            }
        }
    }

    if (!m_LoadedAssetBundles.contains(abName)) {
        auto request = engine::AssetBundle::LoadFromFileAsync(url);
        abi->www = request;
        co_await request;
        ++abi->m_ReferencedCount;
        if (request->Bundle()) {
            Register(abi, request->Bundle());
        } else {
            engine::Debug::LogError(request->Error());
        }
    }
    abi->m_openEnded = true;
}

bool ResourceManager::TakesAssets(std::string_view abName, const LoadAssetRequest& request) {
    return !abName.starts_with("art_scenes_") && !request.assetName.empty();
}

std::optional<engine::AssetType> ResourceManager::LoadedType(std::string_view abName,
                                                             const LoadAssetRequest& request) {
    return abName.starts_with("art_config_") ? AssetType::Text : request.assetType;
}

void ResourceManager::Deliver(LoadAssetRequest& request,
                              const std::shared_ptr<engine::Object>& result) {
    if (auto action = std::exchange(request.sharpFunc, {})) {
        CallSafely(action, result);
    }
    if (auto func = std::exchange(request.luaFunc, {})) {
        CallSafely(func, result);
    }
}

engine::Routine ResourceManager::OnLoadAsset(std::string abName,
                                             std::shared_ptr<AssetBundleInfo> bundleInfo) {
    auto pending = m_LoadRequests.find(abName);
    if (pending == m_LoadRequests.end()) {
        co_return;
    }
    auto list = std::move(pending->second);
    m_LoadRequests.erase(pending);
    for (size_t i = 0; i < list.size(); ++i) {
        std::shared_ptr<engine::Object> result;
        if (TakesAssets(abName, list[i]) && bundleInfo->m_AssetBundle) {
            std::shared_ptr<engine::AssetBundleRequest> load;
            try {
                load = bundleInfo->m_AssetBundle->LoadAssetAsync(list[i].assetName,
                                                                 LoadedType(abName, list[i]));
            } catch (const engine::MissingReferenceError& error) {
                engine::Debug::LogError(abName + ": " + error.what());
            }
            if (load) {
                co_await load;
                result = load->Asset();
            }
        }
        Deliver(list[i], result);
    }
}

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
    auto info = GetLoadedAssetBundle(name, false);
    if (info) {
        AddReferencedCound(*info);
    } else {
        OnLoadAssetBundleSync(name, type, std::make_shared<AssetBundleInfo>());
        info = GetLoadedAssetBundle(name, false);
        if (!info) {
            DropRequests(name);
            return;
        }
    }
    OnLoadAssetSync(name, info);
}

void ResourceManager::OnLoadAssetBundleSync(const std::string& abName,
                                            std::optional<engine::AssetType> type,
                                            const std::shared_ptr<AssetBundleInfo>& abi) {
    std::string url = m_BaseLocalLoadingURL + abName;
    abi->IsLoading = true;
    abi->abName = abName;
    if (!IsManifest(type)) {
        for (const auto& dependency : RecordDependencies(abName)) {
            if (auto open = m_LoadedAssetBundles.find(dependency);
                open != m_LoadedAssetBundles.end()) {
                AddRefCount(*open->second);
                abi->AddDependence(open->second);
            } else if (!m_LoadRequests.contains(dependency)) {
                auto record = std::make_shared<AssetBundleInfo>();
                abi->AddDependence(record);
                // Marked in flight while it opens, so a cycle in the manifest skips it instead
                // of opening it again and again.
                FileRequest(dependency, {type, {}, {}, {}});
                OnLoadAssetBundleSync(dependency, type, record);
                m_LoadRequests.erase(dependency);
            }
        }
    }
    // As in the asynchronous open: a bundle opened meanwhile is not opened twice.
    if (!m_LoadedAssetBundles.contains(abName)) {
        std::shared_ptr<engine::AssetBundle> bundle;
        try {
            bundle = engine::AssetBundle::LoadFromFile(url);
        } catch (const engine::IoError& error) {
            engine::Debug::LogError(error.what());
        } catch (const engine::FormatError& error) {
            engine::Debug::LogError(error.what());
        } catch (const engine::ArgumentError& error) {
            engine::Debug::LogError(error.what());
        }
        abi->www.reset();
        ++abi->m_ReferencedCount;
        if (bundle) {
            Register(abi, std::move(bundle));
        }
    }
    abi->m_openEnded = true;
}

void ResourceManager::OnLoadAssetSync(const std::string& abName,
                                      const std::shared_ptr<AssetBundleInfo>& info) {
    auto pending = m_LoadRequests.find(abName);
    if (pending == m_LoadRequests.end()) {
        return;
    }
    auto list = std::move(pending->second);
    m_LoadRequests.erase(pending);
    for (size_t i = 0; i < list.size(); ++i) {
        std::shared_ptr<engine::Object> result;
        if (TakesAssets(abName, list[i]) && info->m_AssetBundle) {
            try {
                result =
                    info->m_AssetBundle->LoadAsset(list[i].assetName, LoadedType(abName, list[i]));
            } catch (const engine::FormatError& error) {
                engine::Debug::LogError(error.what());
            } catch (const engine::MissingReferenceError& error) {
                engine::Debug::LogError(abName + ": " + error.what());
            }
        }
        Deliver(list[i], result);
    }
}

void ResourceManager::UnloadAssetBundle(std::string_view abName, bool isThorough) {
    std::string name = GetRealAssetPath(abName);
    UnloadAssetBundleInternal(name, isThorough, false);
    UnloadDependencies(name, isThorough);
}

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
    for (const auto& dependency : names) {
        UnloadAssetBundle(dependency, isThorough);
    }
}

}  // namespace Tessel
