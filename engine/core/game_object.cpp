/*
 * Builds, searches, renames, activates and tears down the tree of scene objects. A scene owns its
 * root objects, and each object owns its children and components, with the transform kept in
 * component slot 0. Work that can run hooks first gathers Refs to the objects involved and
 * rechecks each one before use, because a hook may destroy or move anything. Destroyed objects
 * leave the tree but are handed to the engine state, which holds their memory while hooks are
 * still on the stack.
 */
#include "engine/core/game_object.h"

#include <algorithm>
#include <typeinfo>

#include "engine/core/debug.h"
#include "engine/core/engine_state.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace engine {
namespace {

// Depth first: a child is compared before its own descendants, and those before its next sibling.
// An inactive child hides its whole subtree.
GameObject* FindInChildren(GameObject& object, std::string_view name) {
    Transform& transform = object.GetTransform();
    for (int i = 0; i < transform.ChildCount(); ++i) {
        GameObject& child = transform.GetChild(i)->GetGameObject();
        if (!child.ActiveSelf() || child.IsDestroyed()) {
            continue;
        }
        if (child.Name() == name) {
            return &child;
        }
        if (auto* found = FindInChildren(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Empty parts are dropped, so "/Canvas//Panel/" gives "Canvas" and "Panel", and "/" gives nothing.
// The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto part = path.substr(0, slash);
        if (!part.empty()) {
            parts.push_back(part);
        }
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return parts;
}

}  // namespace

GameObject::GameObject(std::string name, Scene& scene) : Object(std::move(name)), m_scene(&scene) {}

GameObject::~GameObject() {
    // Children and components go with their object; hooks have run in DestroyNow already.
    m_children.clear();
    // Popping from the back destroys the transform in slot 0 last.
    while (!m_components.empty()) {
        m_components.pop_back();
    }
}

GameObject* GameObject::Create(std::string name) {
    return Create(std::move(name), Scenes::Active());
}

GameObject* GameObject::Create(std::string name, Scene& scene) {
    auto object = std::unique_ptr<GameObject>(new GameObject(std::move(name), scene));
    GameObject* raw = object.get();
    // The scene takes ownership before Attach runs, so the object is already in the hierarchy when
    // its first component is activated.
    scene.m_roots.push_back(std::move(object));
    raw->Attach(std::make_unique<Transform>());
    return raw;
}

GameObject* GameObject::Create(std::string name, Transform& parent) {
    GameObject* object = Create(std::move(name), parent.GetGameObject().GetScene());
    object->GetTransform().SetParent(&parent, false);
    return object;
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    auto* engine = detail::CurrentStateOrNull();
    if (!engine || nameOrPath.empty()) {
        return nullptr;
    }
    // One slash anywhere switches to path lookup: "Canvas" matches at any depth, while "/Canvas"
    // has a single part and matches root objects only.
    bool isPath = nameOrPath.find('/') != std::string_view::npos;
    auto parts = SplitPath(nameOrPath);
    if (parts.empty()) {
        return nullptr;
    }
    for (const auto& scene : engine->scenes) {
        for (const auto& root : scene->m_roots) {
            if (root->IsDestroyed() || !root->ActiveSelf()) {
                continue;
            }
            if (!isPath) {
                if (root->Name() == nameOrPath) {
                    return root.get();
                }
                if (auto* found = FindInChildren(*root, nameOrPath)) {
                    return found;
                }
                continue;
            }
            if (root->Name() != parts.front()) {
                continue;
            }
            GameObject* current = root.get();
            // A missing or inactive step makes current null and ends the walk. The search then
            // goes on with the next root, so a later root of the same name can still match the
            // full path.
            for (size_t i = 1; current && i < parts.size(); ++i) {
                Transform* next = current->GetTransform().Find(parts[i]);
                current =
                    next && next->GetGameObject().ActiveSelf() ? &next->GetGameObject() : nullptr;
            }
            if (current) {
                return current;
            }
        }
    }
    return nullptr;
}

void GameObject::SetName(std::string name) {
    // Components hold their own copy of the object's name. The qualified call sets just that copy,
    // without virtual dispatch.
    for (auto& component : m_components) {
        component->Object::SetName(name);
    }
    Object::SetName(std::move(name));
}

// Needs a non-empty component list, which holds once Create has attached the first Transform.
Transform& GameObject::GetTransform() const {
    return static_cast<Transform&>(*m_components.front());
}

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* object = this; object; object = object->m_parent) {
        if (!object->m_activeSelf) {
            return false;
        }
    }
    return true;
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active || IsDestroyed()) {
        return;
    }
    m_activeSelf = active;
    RefreshHierarchyActivation();
}

void GameObject::CollectSubtree(std::vector<Ref<GameObject>>& out) {
    out.emplace_back(this);
    for (auto& child : m_children) {
        child->CollectSubtree(out);
    }
}

void GameObject::RefreshHierarchyActivation() {
    // Hooks may change the hierarchy: walk a snapshot and let each component look at the
    // current state.
    std::vector<Ref<GameObject>> subtree;
    CollectSubtree(subtree);
    CallLiveComponents(subtree, &Component::RefreshActivation);
}

void GameObject::CallLiveComponents(const std::vector<Ref<GameObject>>& objects,
                                    void (Component::*hook)()) {
    for (const auto& ref : objects) {
        GameObject* object = ref.Get();
        if (!object) {
            continue;
        }
        // Listed only when this object's turn comes: components that hooks of earlier objects
        // added here are included, those added by this object's own hooks are not.
        std::vector<Ref<Component>> components;
        for (auto& component : object->m_components) {
            components.emplace_back(component.get());
        }
        for (auto& component : components) {
            if (Component* live = component.Get()) {
                (live->*hook)();
            }
        }
    }
}

bool GameObject::Attach(std::unique_ptr<Component> component) {
    // m_destroying is set before the teardown hooks run, so such a hook cannot add components to a
    // dying object.
    if (IsDestroyed() || m_destroying) {
        Debug::LogError("Cannot add a component to '" + Name() + "': the object is destroyed");
        return false;
    }
    Component* raw = component.get();
    raw->m_gameObject = this;
    raw->Object::SetName(Name());
    if (auto* transform = dynamic_cast<Transform*>(raw)) {
        if (!m_components.empty()) {
            Transform& current = GetTransform();
            // Only an exact Transform can be replaced. Once a derived kind sits in slot 0, any
            // further transform is refused, and the refused component is freed on return.
            if (typeid(current) != typeid(Transform)) {
                Debug::LogError("'" + Name() + "' already has a transform of another kind");
                return false;
            }
            transform->CopyLocalValuesFrom(current);
            current.MarkDestroyed();
            // Swapped in place so that slot 0 always holds a transform. The old one is buried, not
            // freed, since one of its hooks may be running.
            auto old = std::exchange(m_components.front(), std::move(component));
            detail::CurrentState().Bury(std::move(old));
            return true;
        }
    }
    m_components.push_back(std::move(component));
    // The Ref is taken before activation because a creation hook may destroy the component. It
    // then tests false, and AddComponent returns null instead of a dead pointer.
    Ref<Component> ref(raw);
    raw->RefreshActivation();
    return static_cast<bool>(ref);
}

void GameObject::RemoveComponent(Component* component) {
    auto found = std::find_if(m_components.begin(), m_components.end(),
                              [component](const auto& owned) { return owned.get() == component; });
    if (found == m_components.end()) {
        return;
    }
    // Ownership moves out before the erase, which would otherwise free a component whose own hook
    // may be making this call.
    auto owned = std::move(*found);
    m_components.erase(found);
    auto& engine = detail::CurrentState();
    engine.Bury(std::move(owned));
    engine.ReleaseBuriedIfIdle();
}

void GameObject::DestroyNow() {
    if (IsDestroyed() || m_destroying) {
        return;
    }
    auto& engine = detail::CurrentState();
    // Disable and destroy hooks for the whole subtree, parents first, while it is still whole.
    std::vector<Ref<GameObject>> subtree;
    CollectSubtree(subtree);
    // Every object is flagged before the first teardown hook, so a hook that destroys this object
    // or a descendant again returns at once from the check above.
    for (auto& ref : subtree) {
        if (ref) {
            ref->m_destroying = true;
        }
    }
    CallLiveComponents(subtree, &Component::Teardown);
    // Marked only after all teardown hooks have run, so a child's hook can still reach its parents
    // through their Refs.
    for (auto& ref : subtree) {
        if (GameObject* object = ref.Get()) {
            object->MarkDestroyed();
        }
    }
    // Leave the hierarchy; the memory waits until no hook runs.
    auto& siblings = m_parent ? m_parent->m_children : m_scene->m_roots;
    // Searched after the hooks, which may have shifted the siblings. Only the top object is
    // unlinked; its descendants stay owned by it and go with it.
    auto found = std::find_if(siblings.begin(), siblings.end(),
                              [this](const auto& owned) { return owned.get() == this; });
    if (found != siblings.end()) {
        auto owned = std::move(*found);
        siblings.erase(found);
        engine.Bury(std::move(owned));
    }
    engine.ReleaseBuriedIfIdle();
}

void GameObject::SendMessage(std::string_view method, const MessageArgument& argument,
                             SendMessageOptions options) {
    if (IsDestroyed() || !ActiveInHierarchy()) {
        return;
    }
    bool received = false;
    std::vector<Ref<Behaviour>> behaviours;
    for (auto& component : m_components) {
        if (auto* behaviour = dynamic_cast<Behaviour*>(component.get())) {
            behaviours.emplace_back(behaviour);
        }
    }
    for (auto& behaviour : behaviours) {
        if (Behaviour* live = behaviour.Get()) {
            // ReceiveMessage stands left of the || so that it runs for every live behaviour. The
            // other way round, the first receiver would short-circuit the rest.
            received = live->ReceiveMessage(method, argument) || received;
        }
    }
    if (!received && options == SendMessageOptions::RequireReceiver) {
        Debug::LogError("SendMessage " + std::string(method) + " has no receiver!");
    }
}

}  // namespace engine
