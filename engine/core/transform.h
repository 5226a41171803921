#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Scene;

// Position, rotation and scale of a scene object relative to its parent, and the hierarchy:
// every object has exactly one transform, its first component.
class Transform : public Component {
  public:
    Vector3 LocalPosition() const { return m_localPosition; }
    void SetLocalPosition(Vector3 position);
    Quaternion LocalRotation() const { return m_localRotation; }
    void SetLocalRotation(Quaternion rotation);
    Vector3 LocalEulerAngles() const { return m_localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
    Vector3 LocalScale() const { return m_localScale; }
    void SetLocalScale(Vector3 scale);

    Vector3 Position() const;
    void SetPosition(Vector3 position);
    Quaternion Rotation() const;
    void SetRotation(Quaternion rotation);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    // World scale as far as a scale can describe it (exact without rotated, skewed parents).
    Vector3 LossyScale() const;

    Matrix4x4 LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }
    Vector3 TransformPoint(Vector3 point) const {
        return LocalToWorldMatrix().MultiplyPoint(point);
    }
    Vector3 InverseTransformPoint(Vector3 point) const {
        return WorldToLocalMatrix().MultiplyPoint(point);
    }
    Vector3 TransformDirection(Vector3 direction) const { return Rotation() * direction; }
    Vector3 InverseTransformDirection(Vector3 direction) const {
        return Rotation().Inverse() * direction;
    }
    void Translate(Vector3 delta) { SetLocalPosition(m_localPosition + delta); }
    void Rotate(Vector3 eulerDegrees) {
        SetLocalRotation(m_localRotation * Quaternion::Euler(eulerDegrees));
    }

    // Null for a root object.
    Transform* Parent() const;
    // Moves the object below `parent` (null: a root of its scene) as its last child. With
    // `worldPositionStays` the world position, rotation and scale are kept; otherwise the local
    // values are. A parent inside the object's own subtree is refused with an error log.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform& Root();
    bool IsChildOf(const Transform& ancestor) const;

    int ChildCount() const;
    Transform* GetChild(int index) const;
    // The descendant at a slash-separated path of child names, inactive ones included.
    Transform* Find(std::string_view path) const;
    // The first direct child named exactly `name` (a slash is part of the name), inactive ones
    // included.
    Transform* ChildNamed(std::string_view name) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // Makes every child a root object of the scene.
    void DetachChildren();

  protected:
    // Called after the local position, rotation or scale changed (or the parent did).
    virtual void OnTransformChanged() {}
    // Called around a change of parent, before anything moved and after the local values were
    // set for the new parent (before OnTransformChanged).
    virtual void OnParentChanging(bool /*worldPositionStays*/) {}
    virtual void OnParentChanged() {}
    void CopyLocalValuesFrom(const Transform& other);

  private:
    friend class GameObject;
    void DestroyNow() override;
    // The list that owns an object: its parent's children, or its scene's roots.
    static std::vector<std::unique_ptr<GameObject>>& OwnerList(GameObject* parent, Scene& scene);

    Vector3 m_localPosition;
    Quaternion m_localRotation;
    Vector3 m_localScale = Vector3::One();
};

}  // namespace engine
