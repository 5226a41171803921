/*
 * Keeps inactive clones of a template for reuse. Both constructors fill a stack through the same
 * path that takes objects back, NextAvailableObject pops from its back, and ReturnObjectToPool
 * checks the pool name before pushing. Objects handed out are not tracked, so they come back only
 * if the caller returns them.
 */
#include "resources/scene_object_pool.h"

#include "engine/core/debug.h"

namespace Tessel {

SceneObjectPool::SceneObjectPool(std::string poolName, engine::GameObject* poolObjectTemplate,
                                 int initCount, int maxSize, engine::Transform* pool)
    : maxSize(maxSize),
      poolSize(initCount),
      poolName(std::move(poolName)),
      poolRoot(pool),
      poolObjectTemplate(poolObjectTemplate) {
    Fill(initCount);
}

SceneObjectPool::SceneObjectPool(std::string poolName,
                                 std::shared_ptr<engine::ObjectTemplate> poolObjectTemplate,
                                 int initCount, int maxSize, engine::Transform* pool)
    : maxSize(maxSize),
      poolSize(initCount),
      poolName(std::move(poolName)),
      poolRoot(pool),
      poolTemplateAsset(std::move(poolObjectTemplate)) {
    Fill(initCount);
}

void SceneObjectPool::Fill(int initCount) {
    // With initCount 5 and maxSize 3, the fourth and fifth clones are destroyed as they arrive and
    // 3 stay, while poolSize still says 5.
    for (int i = 0; i < initCount; ++i) {
        AddObjectToPool(NewObjectInstance());
    }
}

engine::GameObject* SceneObjectPool::NewObjectInstance() {
    if (poolTemplateAsset && !poolTemplateAsset->IsDestroyed()) {
        return engine::Instantiate(*poolTemplateAsset);
    }
    if (auto* original = poolObjectTemplate.Get()) {
        return engine::Instantiate(*original);
    }
    return nullptr;
}

void SceneObjectPool::AddObjectToPool(engine::GameObject* po) {
    if (!po) {
        return;
    }
    po->SetActive(false);
    m_availableObjStack.emplace_back(po);
    po->GetTransform().SetParent(poolRoot.Get(), false);
    // The back is the object just pushed, so the newcomer goes and the older ones stay. The cast
    // keeps the comparison signed.
    if (static_cast<int>(m_availableObjStack.size()) > maxSize) {
        engine::GameObject* extra = m_availableObjStack.back().Get();
        m_availableObjStack.pop_back();
        engine::Object::Destroy(extra);
    }
}

engine::GameObject* SceneObjectPool::NextAvailableObject() {
    engine::GameObject* po = nullptr;
    // Each pass pops one entry, so the loop ends even if every waiting object was destroyed. A
    // reused object is still parented to the pool root.
    while (!po && !m_availableObjStack.empty()) {
        po = m_availableObjStack.back().Get();
        m_availableObjStack.pop_back();
    }
    if (!po) {
        po = NewObjectInstance();
    }
    if (po) {
        po->SetActive(true);
    }
    return po;
}

void SceneObjectPool::ReturnObjectToPool(std::string_view pool, engine::GameObject* po) {
    if (pool == poolName) {
        AddObjectToPool(po);
    } else {
        engine::Debug::LogError("Trying to add object to incorrect pool " + poolName + " ");
    }
}

}  // namespace Tessel
