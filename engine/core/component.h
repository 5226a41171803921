#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class Engine;
class GameObject;
class Transform;
namespace detail {
class EngineState;
}

// The value carried by a call-by-name message (`SendMessage`).
using MessageArgument = std::variant<std::monostate, bool, long long, double, std::string>;

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

// A part of a scene object. Created only through `GameObject::AddComponent`, owned by its
// object, destroyed with it or through `Object::Destroy`.
class Component : public Object {
  public:
    GameObject& GetGameObject() const { return *m_gameObject; }
    Transform& GetTransform() const;
    // Renames the object (a component carries its object's name).
    void SetName(std::string name) override;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Calls the receivers named `method` on every behaviour of this object.
    void SendMessage(std::string_view method, const MessageArgument& argument = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver) const;

  protected:
    Component() = default;
    void DestroyNow() override;

  private:
    friend class GameObject;
    friend class detail::EngineState;

    // Brings the component's hooks in line with its object's activation (Awake, enable state).
    virtual void RefreshActivation() {}
    // Runs the disable and destroy hooks and marks the component destroyed; the object
    // removes it from its list afterwards.
    virtual void Teardown();

    GameObject* m_gameObject = nullptr;
};

// A component with an enabled flag, the lifecycle hooks, routines, invokes and message
// receivers. Hooks run on the main thread; an exception escaping a hook is logged and ends only
// that call.
class Behaviour : public Component {
  public:
    ~Behaviour() override;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const { return m_running; }

    // Runs the routine at once up to its first wait. Refused (empty handle, error logged) while
    // the object is inactive. Routines end with the behaviour, and when its object is
    // deactivated; disabling the behaviour alone does not stop them.
    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(const Coroutine& coroutine);
    void StopAllCoroutines();

    // Calls `action` after `delaySeconds` of scaled time (then every `rateSeconds` for the
    // repeating form). Invokes run until cancelled or the behaviour is destroyed.
    void Invoke(std::string key, std::function<void()> action, float delaySeconds);
    void InvokeRepeating(std::string key, std::function<void()> action, float delaySeconds,
                         float rateSeconds);
    void CancelInvoke();
    void CancelInvoke(std::string_view key);
    bool IsInvoking() const;
    bool IsInvoking(std::string_view key) const;

    // Registers the receiver that `SendMessage(name, ...)` calls on this behaviour.
    void ListenMessage(std::string name, std::function<void(const MessageArgument&)> receiver);
    bool ReceiveMessage(std::string_view name, const MessageArgument& argument);

  protected:
    Behaviour() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}

  private:
    friend class GameObject;
    friend class Engine;
    friend class detail::EngineState;

    void RefreshActivation() override;
    void Teardown() override;
    void StopRoutines();

    bool m_enabled = true;
    bool m_awoken = false;
    bool m_running = false;  // active and enabled: in the engine's update list
    bool m_started = false;
    bool m_startQueued = false;
    bool m_tornDown = false;
    int m_updateIndex = -1;
    std::vector<std::weak_ptr<detail::RoutineState>> m_routines;
    std::map<std::string, std::function<void(const MessageArgument&)>, std::less<>> m_receivers;
};

}  // namespace engine
