/*
 * Gives objects their ids and ends their lives by clearing the anchor that handles share, either
 * at once or through the engine's schedule.
 */
#include "engine/core/object.h"

#include <atomic>

#include "engine/core/engine.h"

namespace engine {
namespace {
// Relaxed increments suffice, since ids need only be unique.
std::atomic<int> g_nextInstanceId{1};
}

Object::Object(std::string name)
    : m_name(std::move(name)),
      m_instanceId(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed)),
      m_anchor(std::make_shared<detail::Anchor>(detail::Anchor{this})) {}

Object::~Object() {
    // Handles also read as empty when an object is deleted without Destroy.
    MarkDestroyed();
}

void Object::DestroyNow() {
    MarkDestroyed();
}

void Object::Destroy(Object* object, float delaySeconds) {
    if (!object || object->IsDestroyed()) {
        return;
    }
    if (Engine::Exists()) {
        Engine::Current().ScheduleDestroy(Ref<Object>(object), delaySeconds);
    } else {
        object->DestroyNow();
    }
}

void Object::DestroyImmediate(Object* object) {
    if (object && !object->IsDestroyed()) {
        object->DestroyNow();
    }
}

}  // namespace engine
