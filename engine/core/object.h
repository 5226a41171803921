#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "engine/core/errors.h"

namespace engine {

class Object;

namespace detail {
// Shared by an object and every handle to it; cleared when the object is destroyed.
struct Anchor {
    Object* object = nullptr;
};
}  // namespace detail

// Base of scene objects, components and assets: a name, a process-unique instance id and a
// destroyed state that every `Ref` observes.
class Object {
  public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    const std::string& Name() const { return m_name; }
    // Components share their object's name: renaming either renames both.
    virtual void SetName(std::string name) { m_name = std::move(name); }
    int InstanceId() const { return m_instanceId; }
    bool IsDestroyed() const { return m_anchor->object == nullptr; }

    // Destroys a scene object or component at the end of the current frame (after `delaySeconds`
    // of scaled time when given). Without a running engine it is destroyed at once.
    static void Destroy(Object* object, float delaySeconds = 0.0f);
    // Destroys at once: hooks run and handles read as empty before this returns.
    static void DestroyImmediate(Object* object);

  protected:
    explicit Object(std::string name = {});

    // Runs the object's teardown. The default marks it destroyed; scene objects and components
    // run their hooks and leave the hierarchy.
    virtual void DestroyNow();
    void MarkDestroyed() { m_anchor->object = nullptr; }

  private:
    template <class T>
    friend class Ref;

    std::string m_name;
    int m_instanceId;
    std::shared_ptr<detail::Anchor> m_anchor;
};

// A weak handle to an engine object: reads as empty once the object is destroyed. Everything that
// does not own an object holds one of these instead of a raw pointer.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : m_ptr(object) {
        if (object) {
            m_anchor = static_cast<const Object*>(object)->m_anchor;
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

    T* Get() const { return m_anchor && m_anchor->object ? m_ptr : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }

    // Whether the handle was made for an object that is now destroyed.
    bool WasDestroyed() const { return m_anchor && !m_anchor->object; }
    void Reset() { *this = Ref(); }

    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(Get()));
    }

    // Handles compare equal when both are empty (or destroyed) or both name the same live object.
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

  private:
    T& Checked() const {
        T* object = Get();
        if (!object) {
            throw MissingReferenceError(std::string("The object of type ") + typeid(T).name() +
                                        (WasDestroyed()
                                             ? " has been destroyed but is still accessed"
                                             : " is not set but is accessed"));
        }
        return *object;
    }

    std::shared_ptr<const detail::Anchor> m_anchor;
    T* m_ptr = nullptr;
};

}  // namespace engine
