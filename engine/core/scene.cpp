/*
 * Keeps the engine's list of loaded scenes and moves root objects between them. The list, the
 * active scene and the persistent scene all live in the engine state; the latter two are plain
 * pointers into the list, so Unload has to reset them when their scene goes. A scene owns its
 * roots through unique pointers, and moving an object hands over that pointer while the object
 * stays at its address. Create must have run before Active is used, as the first scene created
 * becomes the active one.
 */
#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {
namespace {
constexpr std::string_view kPersistentSceneName = "DontDestroyOnLoad";
}

Scene::Scene(std::string name) : m_name(std::move(name)) {}

Scene::~Scene() = default;

std::vector<GameObject*> Scene::RootGameObjects() const {
    std::vector<GameObject*> roots;
    for (const auto& root : m_roots) {
        // Destroyed roots still in the list are left out, so the result can be shorter than
        // RootCount.
        if (!root->IsDestroyed()) {
            roots.push_back(root.get());
        }
    }
    return roots;
}

Scene& Scenes::Create(std::string name) {
    auto& engine = detail::CurrentState();
    engine.scenes.push_back(std::make_unique<Scene>(std::move(name)));
    Scene& scene = *engine.scenes.back();
    if (!engine.activeScene) {
        engine.activeScene = &scene;
    }
    return scene;
}

Scene& Scenes::Active() {
    return *detail::CurrentState().activeScene;
}

void Scenes::SetActive(Scene& scene) {
    // An unloaded scene or the persistent one is ignored without a log, which keeps new objects
    // out of the persistent scene.
    if (scene.IsLoaded() && &scene != detail::CurrentState().persistentScene) {
        detail::CurrentState().activeScene = &scene;
    }
}

Scene* Scenes::Find(std::string_view name) {
    for (auto& scene : detail::CurrentState().scenes) {
        if (scene->Name() == name) {
            return scene.get();
        }
    }
    return nullptr;
}

std::vector<Scene*> Scenes::Loaded() {
    std::vector<Scene*> loaded;
    for (auto& scene : detail::CurrentState().scenes) {
        loaded.push_back(scene.get());
    }
    return loaded;
}

bool Scenes::Unload(Scene& scene) {
    auto& engine = detail::CurrentState();
    auto found = std::find_if(engine.scenes.begin(), engine.scenes.end(),
                              [&](const auto& owned) { return owned.get() == &scene; });
    if (found == engine.scenes.end()) {
        return false;
    }
    // The persistent scene does not count: with "A" and the persistent scene loaded, ordinary is 1
    // and unloading "A" is refused.
    size_t ordinary = std::count_if(engine.scenes.begin(), engine.scenes.end(), [&](const auto& s) {
        return s.get() != engine.persistentScene;
    });
    if (&scene != engine.persistentScene && ordinary <= 1) {
        Debug::LogError("Cannot unload '" + scene.Name() + "': it is the only loaded scene");
        return false;
    }
    // Ends when the list is empty, so it relies on DestroyImmediate taking the object out of
    // m_roots.
    while (!scene.m_roots.empty()) {
        Object::DestroyImmediate(scene.m_roots.back().get());
    }
    scene.m_loaded = false;
    // Searched again because a scene added or removed while the objects were destroyed would
    // invalidate the earlier iterator. The local pointer keeps the scene alive until the return;
    // the null it leaves behind is erased next.
    auto owned = std::move(*std::find_if(engine.scenes.begin(), engine.scenes.end(),
                                         [&](const auto& s) { return s.get() == &scene; }));
    std::erase(engine.scenes, nullptr);
    if (engine.persistentScene == &scene) {
        engine.persistentScene = nullptr;
    }
    if (engine.activeScene == &scene) {
        engine.activeScene = nullptr;
        for (auto& remaining : engine.scenes) {
            if (remaining.get() != engine.persistentScene) {
                engine.activeScene = remaining.get();
                break;
            }
        }
    }
    return true;
}

void Scenes::DontDestroyOnLoad(GameObject& object) {
    auto& engine = detail::CurrentState();
    if (!engine.persistentScene) {
        // Added directly instead of through Create, which could make it the active scene.
        engine.scenes.push_back(std::make_unique<Scene>(std::string(kPersistentSceneName)));
        engine.persistentScene = engine.scenes.back().get();
    }
    MoveGameObject(object.GetTransform().Root().GetGameObject(), *engine.persistentScene);
}

bool Scenes::IsPersistent(const Scene& scene) {
    return &scene == detail::CurrentState().persistentScene;
}

void Scenes::MoveGameObject(GameObject& object, Scene& scene) {
    if (object.GetTransform().Parent()) {
        Debug::LogError("Only root objects can move to another scene ('" + object.Name() + "')");
        return;
    }
    Scene& from = object.GetScene();
    if (&from == &scene) {
        return;
    }
    auto found = std::find_if(from.m_roots.begin(), from.m_roots.end(),
                              [&](const auto& owned) { return owned.get() == &object; });
    auto owned = std::move(*found);
    from.m_roots.erase(found);
    scene.m_roots.push_back(std::move(owned));
    std::vector<Ref<GameObject>> subtree;
    object.CollectSubtree(subtree);
    // Objects store their scene themselves, so the descendants must be updated along with the
    // root.
    for (auto& ref : subtree) {
        ref->m_scene = &scene;
    }
}

}  // namespace engine
