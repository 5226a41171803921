/*
 * Keeps pools of scene objects by name and hands objects out and back through them. CreatePool
 * builds a pool whose objects hang below one shared root and files it under its name; Get and
 * Release look that name up and pass the call on to the pool. An unknown name is logged, not
 * thrown.
 */
#include "resources/object_pool_manager.h"

#include "engine/core/debug.h"

namespace Tessel {

engine::Transform* ObjectPoolManager::PoolRootObject() {
    if (!m_PoolRootObject) {
        auto* root = engine::GameObject::Create("ObjectPool", GetTransform());
        root->GetTransform().SetLocalScale(engine::Vector3::One());
        root->GetTransform().SetLocalPosition(engine::Vector3::Zero());
        m_PoolRootObject = &root->GetTransform();
    }
    return m_PoolRootObject.Get();
}

std::shared_ptr<SceneObjectPool> ObjectPoolManager::CreatePool(const std::string& poolName,
                                                               int initSize, int maxSize,
                                                               engine::GameObject* prefab) {
    // The pool is built before the map is touched, so if construction throws, an earlier pool of
    // that name stays registered.
    auto pool =
        std::make_shared<SceneObjectPool>(poolName, prefab, initSize, maxSize, PoolRootObject());
    m_SceneObjectPools[poolName] = pool;
    return pool;
}

std::shared_ptr<SceneObjectPool> ObjectPoolManager::CreatePool(
    const std::string& poolName, int initSize, int maxSize,
    std::shared_ptr<engine::ObjectTemplate> prefab) {
    auto pool = std::make_shared<SceneObjectPool>(poolName, std::move(prefab), initSize, maxSize,
                                                  PoolRootObject());
    m_SceneObjectPools[poolName] = pool;
    return pool;
}

// The map's transparent comparator finds a string_view without building a string. The returned
// shared pointer keeps the pool alive for the caller even if CreatePool replaces it under this
// name.
std::shared_ptr<SceneObjectPool> ObjectPoolManager::GetPool(std::string_view poolName) const {
    auto found = m_SceneObjectPools.find(poolName);
    return found == m_SceneObjectPools.end() ? nullptr : found->second;
}

engine::GameObject* ObjectPoolManager::Get(std::string_view poolName) {
    auto pool = GetPool(poolName);
    if (!pool) {
        engine::Debug::LogError("Invalid pool name specified: " + std::string(poolName));
        return nullptr;
    }
    // Null here means a known pool that gave nothing, which is why it is logged as a warning and
    // not as an error.
    engine::GameObject* result = pool->NextAvailableObject();
    if (!result) {
        engine::Debug::LogWarning(
            "No object available in pool. Consider setting fixedSize to false.: " +
            std::string(poolName));
    }
    return result;
}

void ObjectPoolManager::Release(std::string_view poolName, engine::GameObject* go) {
    auto pool = GetPool(poolName);
    if (!pool) {
        engine::Debug::LogWarning("No pool available with name: " + std::string(poolName));
        return;
    }
    pool->ReturnObjectToPool(poolName, go);
}

}  // namespace Tessel
