#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

class Scene;
class Transform;

// A scene object: a transform, components, children, a layer and an active flag. Created in a
// scene (or below a parent) and owned by it.
class GameObject final : public Object {
  public:
    // A new root object of the active scene.
    static GameObject* Create(std::string name = "GameObject");
    static GameObject* Create(std::string name, Scene& scene);
    // A new child of `parent` with an identity local transform.
    static GameObject* Create(std::string name, Transform& parent);

    // The first active object of that name in the loaded scenes (depth first, scenes in load
    // order), or one given by a slash-separated path from a root ("Canvas/Panel/Button").
    static GameObject* Find(std::string_view nameOrPath);

    ~GameObject() override;

    void SetName(std::string name) override;

    Transform& GetTransform() const;
    Scene& GetScene() const { return *m_scene; }

    int Layer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // Self first, then descendants depth first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // Self first, then the ancestors; inactive objects only when asked.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;

    size_t ComponentCount() const { return m_components.size(); }
    Component* ComponentAt(size_t index) const { return m_components.at(index).get(); }

    // Call-by-name: every behaviour of this object with a receiver named `method` gets
    // `argument`. Inactive objects receive nothing. Without any receiver, RequireReceiver logs
    // an error.
    void SendMessage(std::string_view method, const MessageArgument& argument = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver);

  protected:
    void DestroyNow() override;

  private:
    friend class Transform;
    friend class Scene;
    friend class Scenes;
    friend class Component;
    friend class Behaviour;
    friend class detail::EngineState;

    GameObject(std::string name, Scene& scene);

    // Takes ownership, runs the creation hooks when the object is active; returns false when
    // the component was refused or destroyed during its creation.
    bool Attach(std::unique_ptr<Component> component);
    void RemoveComponent(Component* component);
    // Brings every component of this object and its descendants in line with their activation.
    void RefreshHierarchyActivation();
    void CollectSubtree(std::vector<Ref<GameObject>>& out);
    // Calls `hook` on every component of the objects in turn. Hooks may change the hierarchy:
    // each list is a snapshot, and what an earlier hook destroyed is skipped.
    static void CallLiveComponents(const std::vector<Ref<GameObject>>& objects,
                                   void (Component::*hook)());

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    Scene* m_scene;
    GameObject* m_parent = nullptr;
    std::vector<std::unique_ptr<GameObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;  // [0] is the transform
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_destroying = false;
};

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a component type");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    return Attach(std::move(component)) ? raw : nullptr;
}

template <class T>
T* GameObject::GetComponent() const {
    for (const auto& component : m_components) {
        if (auto* match = dynamic_cast<T*>(component.get()); match && !component->IsDestroyed()) {
            return match;
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> found;
    for (const auto& component : m_components) {
        if (auto* match = dynamic_cast<T*>(component.get()); match && !component->IsDestroyed()) {
            found.push_back(match);
        }
    }
    return found;
}

template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive,
                                   bool firstOnly) const {
    if (!includeInactive && !ActiveInHierarchy()) {
        return;
    }
    for (const auto& component : m_components) {
        if (auto* match = dynamic_cast<T*>(component.get()); match && !component->IsDestroyed()) {
            out.push_back(match);
            if (firstOnly) {
                return;
            }
        }
    }
    for (const auto& child : m_children) {
        if (!child->IsDestroyed()) {
            child->CollectInChildren(out, includeInactive, firstOnly);
            if (firstOnly && !out.empty()) {
                return;
            }
        }
    }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> found;
    CollectInChildren(found, includeInactive, true);
    return found.empty() ? nullptr : found.front();
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> found;
    CollectInChildren(found, includeInactive, false);
    return found;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (const GameObject* object = this; object; object = object->m_parent) {
        if (includeInactive || object->ActiveInHierarchy()) {
            if (auto* match = object->GetComponent<T>()) {
                return match;
            }
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInParent(bool includeInactive) const {
    std::vector<T*> found;
    for (const GameObject* object = this; object; object = object->m_parent) {
        if (includeInactive || object->ActiveInHierarchy()) {
            auto mine = object->GetComponents<T>();
            found.insert(found.end(), mine.begin(), mine.end());
        }
    }
    return found;
}

// Component's look-ups forward to its object.
template <class T>
T* Component::GetComponent() const {
    return m_gameObject->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return m_gameObject->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return m_gameObject->GetComponentInParent<T>(includeInactive);
}

}  // namespace engine
