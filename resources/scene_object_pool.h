#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace Tessel {

// A named pool of scene objects cloned from one template: a live scene object (copied with
// every component, so each component type must be registered) or a loaded object template.
// Inactive objects wait under the pool root; at most `maxSize` are kept.
class SceneObjectPool {
  public:
    SceneObjectPool(std::string poolName, engine::GameObject* poolObjectTemplate, int initCount,
                    int maxSize, engine::Transform* pool);
    SceneObjectPool(std::string poolName,
                    std::shared_ptr<engine::ObjectTemplate> poolObjectTemplate, int initCount,
                    int maxSize, engine::Transform* pool);

    // The object returned last, or a new clone when none waits (null only when the template is
    // gone), activated. Objects destroyed while they waited are passed over.
    engine::GameObject* NextAvailableObject();
    // Takes the object back if `pool` is this pool's name; otherwise logs the error and leaves
    // the object as it is.
    void ReturnObjectToPool(std::string_view pool, engine::GameObject* po);
    // Deactivates the object and puts it under the pool root (keeping its local transform); an
    // object beyond `maxSize` is destroyed instead of kept. Nothing for none.
    void AddObjectToPool(engine::GameObject* po);
    // A clone of the template as a root of the active scene; null when the template is gone.
    engine::GameObject* NewObjectInstance();

    int maxSize;
    int poolSize;
    std::string poolName;
    engine::Ref<engine::Transform> poolRoot;
    engine::Ref<engine::GameObject> poolObjectTemplate;
    std::shared_ptr<engine::ObjectTemplate> poolTemplateAsset;

    // The waiting objects, last returned at the back.
    const std::vector<engine::Ref<engine::GameObject>>& availableObjStack() const {
        return m_availableObjStack;
    }

  private:
    void Fill(int initCount);

    std::vector<engine::Ref<engine::GameObject>> m_availableObjStack;
};

}  // namespace Tessel
