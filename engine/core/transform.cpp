/*
 * Derives world placement from local values and edits the object hierarchy. Only the local
 * position, rotation and scale are stored; world values are worked out on each call by recursing
 * up the parents, so nothing cached can go stale, but the cost grows with depth. Parent links and
 * child lists sit in GameObject, and OwnerList picks the list whose unique pointer owns an object.
 * SetParent and SetSiblingIndex move that pointer, then report through OnTransformChanged.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {
void Transform::SetLocalPosition(Vector3 position) {
    m_localPosition = position;
    OnTransformChanged();
}

void Transform::SetLocalRotation(Quaternion rotation) {
    // Normalizing here keeps rounding errors from piling up over repeated Rotate calls.
    m_localRotation = rotation.Normalized();
    OnTransformChanged();
}

void Transform::SetLocalScale(Vector3 scale) {
    m_localScale = scale;
    OnTransformChanged();
}

Matrix4x4 Transform::LocalToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(m_localPosition, m_localRotation, m_localScale);
    if (Transform* parent = Parent()) {
        // The local matrix is on the right, so a point gets this object's transform first and the
        // parent's after it.
        return parent->LocalToWorldMatrix() * local;
    }
    return local;
}

Vector3 Transform::Position() const {
    if (Transform* parent = Parent()) {
        // The parent's scale and rotation count too: local (1,0,0) under an unrotated parent at
        // (10,0,0) with scale 2 gives (12,0,0).
        return parent->LocalToWorldMatrix().MultiplyPoint(m_localPosition);
    }
    return m_localPosition;
}

void Transform::SetPosition(Vector3 position) {
    if (Transform* parent = Parent()) {
        SetLocalPosition(parent->WorldToLocalMatrix().MultiplyPoint(position));
    } else {
        SetLocalPosition(position);
    }
}

Quaternion Transform::Rotation() const {
    if (Transform* parent = Parent()) {
        return (parent->Rotation() * m_localRotation).Normalized();
    }
    return m_localRotation;
}

void Transform::SetRotation(Quaternion rotation) {
    if (Transform* parent = Parent()) {
        // Cancels the parent's part: Rotation() multiplies by the parent's rotation again and so
        // returns the requested one.
        SetLocalRotation(parent->Rotation().Inverse() * rotation);
    } else {
        SetLocalRotation(rotation);
    }
}

Vector3 Transform::LossyScale() const {
    if (Transform* parent = Parent()) {
        // Multiplies axis by axis and ignores rotation: parent (2,1,1) and local (3,1,1) give
        // (6,1,1).
        return Vector3::Scale(parent->LossyScale(), m_localScale);
    }
    return m_localScale;
}

Transform* Transform::Parent() const {
    GameObject* parent = GetGameObject().m_parent;
    return parent ? &parent->GetTransform() : nullptr;
}

Transform& Transform::Root() {
    Transform* root = this;
    while (Transform* parent = root->Parent()) {
        root = parent;
    }
    return *root;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    // Starts at this transform, so it counts as its own child; SetParent relies on that to refuse
    // an object as its own parent.
    for (const Transform* t = this; t; t = t->Parent()) {
        if (t == &ancestor) {
            return true;
        }
    }
    return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    GameObject& object = GetGameObject();
    GameObject* newParent = parent ? &parent->GetGameObject() : nullptr;
    // Setting the current parent again changes nothing: sibling order stays and no hooks run.
    if (newParent == object.m_parent) {
        return;
    }
    if (parent && parent->IsChildOf(*this)) {
        Debug::LogError("Cannot make '" + object.Name() + "' a child of '" + newParent->Name() +
                        "': it is inside the object's own hierarchy");
        return;
    }
    if (newParent && (newParent->IsDestroyed() || newParent->m_destroying)) {
        Debug::LogError("Cannot make '" + object.Name() + "' a child of a destroyed object");
        return;
    }
    OnParentChanging(worldPositionStays);
    // World values must be read before the move, since they are computed through the old parent.
    Vector3 worldPosition = Position();
    Quaternion worldRotation = Rotation();
    Vector3 worldScale = LossyScale();
    bool wasActive = object.ActiveInHierarchy();

    auto& from = OwnerList(object.m_parent, *object.m_scene);
    auto found = std::find_if(from.begin(), from.end(),
                              [&](const auto& owned) { return owned.get() == &object; });
    auto owned = std::move(*found);
    from.erase(found);
    // An object made a root stays in its current scene; otherwise it joins the scene of the new
    // parent.
    Scene& scene = newParent ? *newParent->m_scene : *object.m_scene;
    OwnerList(newParent, scene).push_back(std::move(owned));
    object.m_parent = newParent;
    if (&scene != object.m_scene) {
        std::vector<Ref<GameObject>> subtree;
        object.CollectSubtree(subtree);
        for (auto& ref : subtree) {
            ref->m_scene = &scene;
        }
    }

    if (worldPositionStays) {
        // Fields are written directly so that OnTransformChanged runs once, after all three are
        // set. World (12,0,0) under an unrotated parent at (10,0,0) with scale 2 becomes local
        // (1,0,0).
        m_localPosition =
            parent ? parent->WorldToLocalMatrix().MultiplyPoint(worldPosition) : worldPosition;
        m_localRotation =
            parent ? (parent->Rotation().Inverse() * worldRotation).Normalized() : worldRotation;
        Vector3 parentScale = parent ? parent->LossyScale() : Vector3::One();
        // World scale 6 under parent scale 2 gives 3; a parent axis of 0 gives 0 instead of
        // dividing by zero.
        auto divide = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
        m_localScale = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
                        divide(worldScale.z, parentScale.z)};
    }
    OnParentChanged();
    OnTransformChanged();
    if (object.ActiveInHierarchy() != wasActive) {
        object.RefreshHierarchyActivation();
    }
}

int Transform::ChildCount() const {
    return static_cast<int>(GetGameObject().m_children.size());
}

Transform* Transform::GetChild(int index) const {
    auto& children = GetGameObject().m_children;
    if (index < 0 || static_cast<size_t>(index) >= children.size()) {
        throw IndexOutOfRangeError("child index " + std::to_string(index) + " is out of range (" +
                                   std::to_string(children.size()) + " children)");
    }
    return &children[index]->GetTransform();
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty names are skipped, so "A//B" and "/A/B/" both lead to "A/B".
        if (name.empty()) {
            continue;
        }
        // Follows the first child of that name without backtracking: a same-named sibling further
        // on is not searched.
        current = current->ChildNamed(name);
        if (!current) {
            return nullptr;
        }
    }
    // A path without names, such as "" or "/", never left this transform and yields null.
    return current == this ? nullptr : const_cast<Transform*>(current);
}

Transform* Transform::ChildNamed(std::string_view name) const {
    for (const auto& child : GetGameObject().m_children) {
        if (!child->IsDestroyed() && child->Name() == name) {
            return &child->GetTransform();
        }
    }
    return nullptr;
}

int Transform::GetSiblingIndex() const {
    GameObject& object = GetGameObject();
    auto& siblings = OwnerList(object.m_parent, *object.m_scene);
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == &object) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Transform::SetSiblingIndex(int index) {
    GameObject& object = GetGameObject();
    auto& siblings = OwnerList(object.m_parent, *object.m_scene);
    int current = GetSiblingIndex();
    // Out-of-range indices go to the nearest end. The target is the position after removal: moving
    // A in [A,B,C] to 2 leaves [B,C], then inserts at 2 for [B,C,A].
    int target = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (current < 0 || current == target) {
        return;
    }
    auto owned = std::move(siblings[current]);
    siblings.erase(siblings.begin() + current);
    siblings.insert(siblings.begin() + target, std::move(owned));
    OnTransformChanged();
}

void Transform::SetAsLastSibling() {
    GameObject& object = GetGameObject();
    SetSiblingIndex(static_cast<int>(OwnerList(object.m_parent, *object.m_scene).size()) - 1);
}

void Transform::DetachChildren() {
    // SetParent shrinks the child list, which ends the loop. Taking the last child first appends
    // [A,B,C] to the roots as C, B, A, with world placement kept.
    while (ChildCount() > 0) {
        GetChild(ChildCount() - 1)->SetParent(nullptr, true);
    }
}

void Transform::CopyLocalValuesFrom(const Transform& other) {
    // Does not call OnTransformChanged, unlike the setters.
    m_localPosition = other.m_localPosition;
    m_localRotation = other.m_localRotation;
    m_localScale = other.m_localScale;
}

void Transform::DestroyNow() {
    // Overrides destruction to log and leave the transform in place, as its object depends on it.
    Debug::LogError("Destroying the transform of '" + Name() +
                    "' is not allowed; destroy the object instead");
}

std::vector<std::unique_ptr<GameObject>>& Transform::OwnerList(GameObject* parent, Scene& scene) {
    return parent ? parent->m_children : scene.m_roots;
}

}  // namespace engine
