/*
 * Holds the parts of event delivery that don't depend on the listener type: the test run when
 * listeners are gathered and again before each call, and the logging of what one throws.
 */
#include "engine/ui/event_delivery.h"

#include <string>

#include "engine/core/component.h"
#include "engine/core/debug.h"

namespace engine {

bool EventDelivery::ShouldSendTo(const Component& component) {
    if (component.IsDestroyed()) {
        return false;
    }
    const auto* behaviour = dynamic_cast<const Behaviour*>(&component);
    // Components that aren't behaviours are judged by their object's active state alone.
    return behaviour ? behaviour->IsActiveAndEnabled()
                     : component.GetGameObject().ActiveInHierarchy();
}

void EventDelivery::ReportFailure(const Component& listener, const std::exception& error) {
    Debug::LogException("input listener on '" + listener.Name() + "': " + error.what());
}

}  // namespace engine
