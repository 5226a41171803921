#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
namespace detail {
class EngineState;
}

// A loaded scene: owns its root objects.
class Scene {
  public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return m_name; }
    bool IsLoaded() const { return m_loaded; }
    std::vector<GameObject*> RootGameObjects() const;
    size_t RootCount() const { return m_roots.size(); }

  private:
    friend class GameObject;
    friend class Transform;
    friend class Scenes;
    friend class detail::EngineState;

    std::string m_name;
    bool m_loaded = true;
    std::vector<std::unique_ptr<GameObject>> m_roots;
};

// The loaded scenes of the running engine. There is always an active scene; new objects go
// into it. Objects kept across scene changes live in the scene "DontDestroyOnLoad".
class Scenes {
  public:
    static Scene& Create(std::string name);
    static Scene& Active();
    static void SetActive(Scene& scene);
    // The loaded scene of that name, or null.
    static Scene* Find(std::string_view name);
    static std::vector<Scene*> Loaded();
    // Destroys the scene's objects at once and removes it. The last ordinary scene cannot be
    // unloaded (false); the active scene moves to the first remaining one.
    static bool Unload(Scene& scene);
    // Moves a root object into the scene "DontDestroyOnLoad" (a child: its root).
    static void DontDestroyOnLoad(GameObject& object);
    // Whether the scene is the one of kept objects, which scene changes leave alone.
    static bool IsPersistent(const Scene& scene);
    // Moves a root object into another scene.
    static void MoveGameObject(GameObject& object, Scene& scene);
};

}  // namespace engine
