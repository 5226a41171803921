#pragma once

#include <exception>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/event_listeners.h"

namespace engine {

// Delivers input events to the listeners on objects: every component of the object that
// implements the listener interface, except behaviours that are not active and enabled. A
// listener that throws is logged and the others still hear the event.
class EventDelivery {
  public:
    // Returns whether any listener heard it.
    template <class Listener, class Event>
    static bool Deliver(GameObject& target, Event& event, void (Listener::*method)(Event&)) {
        std::vector<Ref<Component>> listeners;
        for (size_t i = 0; i < target.ComponentCount(); ++i) {
            Component* component = target.ComponentAt(i);
            if (dynamic_cast<Listener*>(component) && ShouldSendTo(*component)) {
                listeners.emplace_back(component);
            }
        }
        // Listeners may destroy or disable each other: look again before each call.
        bool heard = false;
        for (const Ref<Component>& ref : listeners) {
            Component* component = ref.Get();
            if (!component || !ShouldSendTo(*component)) {
                continue;
            }
            heard = true;
            try {
                (dynamic_cast<Listener*>(component)->*method)(event);
            } catch (const std::exception& error) {
                ReportFailure(*component, error);
            }
        }
        return heard;
    }

    // The object or its nearest ancestor that has a live listener of this kind, or null.
    template <class Listener>
    static GameObject* FindListener(GameObject& object) {
        for (Transform* t = &object.GetTransform(); t; t = t->Parent()) {
            GameObject& candidate = t->GetGameObject();
            for (size_t i = 0; i < candidate.ComponentCount(); ++i) {
                Component* component = candidate.ComponentAt(i);
                if (dynamic_cast<Listener*>(component) && ShouldSendTo(*component)) {
                    return &candidate;
                }
            }
        }
        return nullptr;
    }

    // Delivers to the first object, from `target` upwards, that listens; returns it.
    template <class Listener, class Event>
    static GameObject* DeliverUpwards(GameObject& target, Event& event,
                                      void (Listener::*method)(Event&)) {
        GameObject* listener = FindListener<Listener>(target);
        if (listener) {
            Deliver(*listener, event, method);
        }
        return listener;
    }

  private:
    static bool ShouldSendTo(const Component& component);
    static void ReportFailure(const Component& listener, const std::exception& error);
};

}  // namespace engine
