#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AssetBundle;
class AssetBundleRequest;
class Scene;
class SceneAsset;

enum class LoadSceneMode {
    Single,    // replaces every loaded scene except "DontDestroyOnLoad" and becomes the active one
    Additive,  // joins the loaded scenes; the active scene stays
};

// An asynchronous scene load or unload: awaitable, done on the main thread.
class SceneOperation {
  public:
    bool IsDone() const { return m_done; }
    // Loading: 0 to 0.9 while the scene asset is read and decoded on a worker thread, 1 once its
    // objects exist. Unloading: 0, then 1.
    float Progress() const;
    // Empty unless the operation failed (also logged).
    const std::string& Error() const { return m_error; }
    // The loaded scene while it is still loaded; null otherwise and for unloads.
    Scene* GetScene() const;

    SceneOperation() = default;
    SceneOperation(const SceneOperation&) = delete;
    SceneOperation& operator=(const SceneOperation&) = delete;

  private:
    friend class SceneLoader;
    void Finish(std::string error);

    bool m_done = false;
    std::string m_error;
    Scene* m_scene = nullptr;
    // Weak: the request holds the operation until it completes, not the other way round.
    std::weak_ptr<AssetBundleRequest> m_request;
};

// Loads scene assets into the engine's scenes. Scenes are found by name in the bundles that are
// open (matched without regard to ASCII case; the first open bundle holding the name wins), so a
// scene bundle must be opened first. The new scene carries the scene asset's name. Main thread.
class SceneLoader {
  public:
    // Loads at once: the scene's objects exist when this returns, and in single mode the old
    // scenes are gone. Throws ArgumentError when no open bundle holds the scene, and what loading
    // the scene asset or instantiating it throws (then the loaded scenes stay as they were).
    static Scene& LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    static Scene& LoadScene(const SceneAsset& scene, LoadSceneMode mode = LoadSceneMode::Single);

    // Reads and decodes the scene asset on a worker thread, then creates the scene on the main
    // thread. The load goes on when the caller drops the operation. A scene that no open bundle
    // holds completes at once with an error.
    static std::shared_ptr<SceneOperation> LoadSceneAsync(
        std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);

    // Unloads the first loaded scene of that name (ASCII case ignored), never "DontDestroyOnLoad";
    // false when there is none or it is the only ordinary scene.
    static bool UnloadScene(std::string_view name);
    // The same at the start of the next frame.
    static std::shared_ptr<SceneOperation> UnloadSceneAsync(std::string_view name);

    // The scene names of the open bundles, in the order the bundles were opened.
    static std::vector<std::string> AvailableScenes();
    // The open bundle a scene would be loaded from, or null.
    static std::shared_ptr<AssetBundle> FindSceneBundle(std::string_view name);
};

}  // namespace engine
