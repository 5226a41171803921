/*
 * Turns scene assets from open asset bundles into live scenes, and unloads scenes by name. The
 * blocking and the asynchronous load both end in the LoadScene overload that takes an asset. It
 * builds the new scene completely before it touches the old ones, then activates the new roots. A
 * SceneOperation is the state shared between a caller and work still to come: a continuation or a
 * posted call writes the outcome, and the caller polls it.
 */
#include "engine/assets/scene_loader.h"

#include <algorithm>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/bundle_format.h"
#include "engine/assets/scene_asset.h"
#include "engine/assets/template_tree.h"
#include "engine/core/ascii.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene.h"

namespace engine {
namespace {

constexpr float kDecodedShare = 0.9f;

// Compares the pointer with the loaded scenes and never follows it, so it can be asked about a
// scene that has since been unloaded.
bool IsLoaded(const Scene* scene) {
    auto loaded = Scenes::Loaded();
    return scene && std::find(loaded.begin(), loaded.end(), scene) != loaded.end();
}

std::string NotAvailable(std::string_view name) {
    return "scene '" + std::string(name) + "' cannot be loaded: no open asset bundle holds it";
}

}  // namespace

float SceneOperation::Progress() const {
    if (m_done) {
        return 1.0f;
    }
    auto request = m_request.lock();
    // A request that is half done shows as 0.45, and one that is finished stays at 0.9 until the
    // objects exist. An unload has no request, so it shows 0 until it is done.
    return request ? request->Progress() * kDecodedShare : 0.0f;
}

Scene* SceneOperation::GetScene() const {
    return IsLoaded(m_scene) ? m_scene : nullptr;
}

void SceneOperation::Finish(std::string error) {
    if (!error.empty()) {
        Debug::LogError(error);
    }
    m_error = std::move(error);
    m_done = true;
}

std::shared_ptr<AssetBundle> SceneLoader::FindSceneBundle(std::string_view name) {
    for (auto& bundle : AssetBundle::GetAllLoadedAssetBundles()) {
        if (bundle->ContainsScene(name)) {
            return bundle;
        }
    }
    return nullptr;
}

std::vector<std::string> SceneLoader::AvailableScenes() {
    std::vector<std::string> names;
    for (auto& bundle : AssetBundle::GetAllLoadedAssetBundles()) {
        for (auto& name : bundle->GetAllSceneNames()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

Scene& SceneLoader::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto bundle = FindSceneBundle(name);
    if (!bundle) {
        throw ArgumentError(NotAvailable(name));
    }
    auto asset = bundle->LoadAsset<SceneAsset>(name);
    return LoadScene(*asset, mode);
}

Scene& SceneLoader::LoadScene(const SceneAsset& asset, LoadSceneMode mode) {
    if (asset.IsDestroyed()) {
        throw MissingReferenceError("scene '" + asset.Name() + "' has been destroyed");
    }
    // Collected before the new scene is created, so that the new scene is not on the list of
    // scenes to unload.
    std::vector<Scene*> replaced;
    if (mode == LoadSceneMode::Single) {
        for (Scene* scene : Scenes::Loaded()) {
            if (!Scenes::IsPersistent(*scene)) {
                replaced.push_back(scene);
            }
        }
    }
    Scene& scene = Scenes::Create(asset.Name());
    std::vector<GameObject*> roots;
    try {
        // Built inactive: if a setting is refused, the old scenes are still untouched.
        roots = detail::BuildTree(asset.Tree(), &scene, nullptr, "scene '" + asset.Name() + "'");
    } catch (...) {
        Scenes::Unload(scene);
        throw;
    }
    if (mode == LoadSceneMode::Single) {
        // The new scene becomes active before the old ones go, so the active scene is not among
        // those being unloaded.
        Scenes::SetActive(scene);
        // The old scenes' OnDestroy runs before the new scene's Awake.
        for (Scene* old : replaced) {
            Scenes::Unload(*old);
        }
    }
    detail::ActivateRoots(asset.Tree(), roots);
    return scene;
}

std::shared_ptr<SceneOperation> SceneLoader::LoadSceneAsync(std::string_view name,
                                                            LoadSceneMode mode) {
    auto operation = std::make_shared<SceneOperation>();
    auto bundle = FindSceneBundle(name);
    if (!bundle) {
        operation->Finish(NotAvailable(name));
        return operation;
    }
    // The continuation is stored in the request, so it captures the request as a raw pointer; a
    // shared one would make the request keep itself alive. The name is copied because the caller's
    // view may have ended by the time the continuation runs.
    auto request = bundle->LoadAssetAsync<SceneAsset>(name);
    operation->m_request = request;
    // The continuation holds the operation, so a dropped operation still completes its load.
    request->m_then = [operation, raw = request.get(), mode, name = std::string(name)] {
        if (!raw->Error().empty()) {
            operation->m_error = raw->Error();  // already logged by the request
            operation->m_done = true;
            return;
        }
        auto asset = raw->AssetAs<SceneAsset>();
        if (!asset) {
            operation->Finish("scene '" + name + "' is no longer in its bundle");
            return;
        }
        try {
            operation->m_scene = &LoadScene(*asset, mode);
            operation->Finish({});
        } catch (const std::exception& error) {
            operation->Finish(error.what());
        }
    };
    return operation;
}

bool SceneLoader::UnloadScene(std::string_view name) {
    std::string key = LowerAscii(name);
    // Only the first match is unloaded: if two loaded scenes are called Main, a second call is
    // needed for the other one.
    for (Scene* scene : Scenes::Loaded()) {
        if (!Scenes::IsPersistent(*scene) && LowerAscii(scene->Name()) == key) {
            return Scenes::Unload(*scene);
        }
    }
    return false;
}

std::shared_ptr<SceneOperation> SceneLoader::UnloadSceneAsync(std::string_view name) {
    auto operation = std::make_shared<SceneOperation>();
    // The scene is looked up when the posted call runs, so loads and unloads made until then
    // count.
    MainThread::Post([operation, name = std::string(name)] {
        operation->Finish(UnloadScene(name) ? std::string()
                                            : "scene '" + name + "' could not be unloaded");
    });
    return operation;
}

}  // namespace engine
