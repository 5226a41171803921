#pragma once

#include <string>
#include <typeinfo>

#include "engine/core/application.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

namespace Tessel {

namespace detail {
// The unqualified class name of a type ("VoiceChat" for Tessel::VoiceChat).
std::string ShortTypeName(const std::type_info& type);
}  // namespace detail

// The voice SDK glue's single-instance component: `class VoiceChat : public
// VoiceSingleton<VoiceChat>`. The instance is the first one created. Asked for when there is
// none, it takes an active one from the loaded scenes, or makes the object
// "Singleton of <type name>" with the component and calls its Init(). Once the application has
// been asked to quit, the instance reads as null. Main thread only.
template <class T>
class VoiceSingleton : public engine::Behaviour {
  public:
    static T* Instance() {
        if (engine::Application::IsQuitRequested()) {
            return nullptr;
        }
        if (T* current = s_instance.Get()) {
            return current;
        }
        for (engine::Scene* scene : engine::Scenes::Loaded()) {
            for (engine::GameObject* root : scene->RootGameObjects()) {
                if (T* existing = root->GetComponentInChildren<T>()) {
                    s_instance = existing;
                    return existing;
                }
            }
        }
        auto* object =
            engine::GameObject::Create("Singleton of " + detail::ShortTypeName(typeid(T)));
        T* made = object->template AddComponent<T>();
        s_instance = made;
        if (made) {
            made->Init();
        }
        return made;
    }

    // Called on an instance that Instance() had to make.
    virtual void Init() {}

  protected:
    VoiceSingleton() = default;

    void Awake() override {
        if (!s_instance.Get()) {
            s_instance = static_cast<T*>(this);
        }
    }

  private:
    static inline engine::Ref<T> s_instance;
};

}  // namespace Tessel
