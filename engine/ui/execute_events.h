#pragma once

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/event_handlers.h"

namespace engine {

// Delivers an event to the handlers on an object: every component implementing the handler
// interface, except behaviours that are not active and enabled.
class ExecuteEvents {
  public:
    template <class Handler, class Data>
    static bool Execute(GameObject& target, Data& data, void (Handler::*method)(Data&)) {
        std::vector<Ref<Component>> handlers;
        for (size_t i = 0; i < target.ComponentCount(); ++i) {
            Component* component = target.ComponentAt(i);
            if (dynamic_cast<Handler*>(component) && ShouldSendTo(*component)) {
                handlers.emplace_back(component);
            }
        }
        // Handlers may destroy or disable each other: look again before each call.
        bool handled = false;
        for (auto& ref : handlers) {
            Component* component = ref.Get();
            if (component && ShouldSendTo(*component)) {
                (dynamic_cast<Handler*>(component)->*method)(data);
                handled = true;
            }
        }
        return handled;
    }

    // The object or its nearest ancestor that has a live handler of this kind, or null.
    template <class Handler>
    static GameObject* GetEventHandler(GameObject& object) {
        for (Transform* t = &object.GetTransform(); t; t = t->Parent()) {
            GameObject& candidate = t->GetGameObject();
            for (size_t i = 0; i < candidate.ComponentCount(); ++i) {
                Component* component = candidate.ComponentAt(i);
                if (dynamic_cast<Handler*>(component) && ShouldSendTo(*component)) {
                    return &candidate;
                }
            }
        }
        return nullptr;
    }

    // Delivers to the first object, from `target` upwards, that handles the event; returns it.
    template <class Handler, class Data>
    static GameObject* ExecuteHierarchy(GameObject& target, Data& data,
                                        void (Handler::*method)(Data&)) {
        GameObject* handler = GetEventHandler<Handler>(target);
        if (handler) {
            Execute(*handler, data, method);
        }
        return handler;
    }

  private:
    static bool ShouldSendTo(Component& component);
};

}  // namespace engine
