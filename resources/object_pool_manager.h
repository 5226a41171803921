#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/assets/object_template.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "frame/base.h"
#include "resources/object_pool.h"
#include "resources/scene_object_pool.h"

namespace Tessel {

// Named pools of reusable scene objects and typed pools of plain objects (registered as
// "ObjectPoolManager").
class ObjectPoolManager : public Manager {
  public:
    // The object "ObjectPool" below this manager's object (made on first use, local position 0
    // and scale 1), parent of every pooled scene object.
    engine::Transform* PoolRootObject();

    // A new pool of `initSize` clones under PoolRootObject, replacing any pool of that name.
    std::shared_ptr<SceneObjectPool> CreatePool(const std::string& poolName, int initSize,
                                                int maxSize, engine::GameObject* prefab);
    std::shared_ptr<SceneObjectPool> CreatePool(const std::string& poolName, int initSize,
                                                int maxSize,
                                                std::shared_ptr<engine::ObjectTemplate> prefab);
    std::shared_ptr<SceneObjectPool> GetPool(std::string_view poolName) const;
    // The pool's next object, or null (with an error line for an unknown pool, a warning when
    // the pool has nothing to give).
    engine::GameObject* Get(std::string_view poolName);
    // Gives the object back to the pool of that name; a warning for an unknown pool.
    void Release(std::string_view poolName, engine::GameObject* go);

    // Typed pools, one per element type, replacing an earlier one of the same type.
    template <class T>
    std::shared_ptr<ObjectPool<T>> CreatePool(typename ObjectPool<T>::Action actionOnGet = {},
                                              typename ObjectPool<T>::Action actionOnRelease = {});
    template <class T>
    std::shared_ptr<ObjectPool<T>> GetPool() const;
    // Null when there is no pool of T.
    template <class T>
    std::shared_ptr<T> Get();
    template <class T>
    void Release(std::shared_ptr<T> obj);

  private:
    template <class T>
    static std::string TypeKey() {
        return typeid(T).name();
    }

    engine::Ref<engine::Transform> m_PoolRootObject;
    std::map<std::string, std::shared_ptr<IObjectPool>, std::less<>> m_ObjectPools;
    std::map<std::string, std::shared_ptr<SceneObjectPool>, std::less<>> m_SceneObjectPools;
};

template <class T>
std::shared_ptr<ObjectPool<T>> ObjectPoolManager::CreatePool(
    typename ObjectPool<T>::Action actionOnGet, typename ObjectPool<T>::Action actionOnRelease) {
    auto pool = std::make_shared<ObjectPool<T>>(std::move(actionOnGet), std::move(actionOnRelease));
    m_ObjectPools[TypeKey<T>()] = pool;
    return pool;
}

template <class T>
std::shared_ptr<ObjectPool<T>> ObjectPoolManager::GetPool() const {
    auto found = m_ObjectPools.find(TypeKey<T>());
    return found == m_ObjectPools.end() ? nullptr
                                        : std::static_pointer_cast<ObjectPool<T>>(found->second);
}

template <class T>
std::shared_ptr<T> ObjectPoolManager::Get() {
    auto pool = GetPool<T>();
    return pool ? pool->Get() : nullptr;
}

template <class T>
void ObjectPoolManager::Release(std::shared_ptr<T> obj) {
    if (auto pool = GetPool<T>()) {
        pool->Release(std::move(obj));
    }
}

}  // namespace Tessel
