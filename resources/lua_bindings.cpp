/*
 * Makes the resource, scene and pool managers and GameUtils callable from Lua. Each helper
 * describes one class to the given state: the name scripts use, its base class, and its functions.
 * Members whose signatures suit scripts are bound directly, while lambdas adapt the others,
 * turning a Lua callback into a std::function or a pool pointer into a yes or no.
 * RegisterResourcesBindings runs the helpers and is the only function here visible outside.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/object_template.h"
#include "engine/core/game_object.h"
#include "frame/base.h"
#include "lua/class.h"
#include "lua/function.h"
#include "lua/state.h"
#include "resources/object_pool_manager.h"
#include "resources/resource_manager.h"
#include "resources/scene_manager.h"
#include "script/catalogue.h"
#include "util/game_utils.h"

namespace Tessel {

namespace {

// The strings are the names scripts call, so renaming a C++ method leaves scripts working as long
// as its string stays the same.
void RegisterResourceManager(lua::State& state) {
    // Scripts pass their functions as the callbacks; a missing one is nil.
    using R = ResourceManager;
    lua::Class<R>(state, "Tessel.ResourceManager")
        .Base<Manager>()
        // The done callback has no parameters: taken as a plain function and wrapped here.
        .Function("Initialize",
                  [](R& self, std::string manifestName, lua::Function initOK) {
                      // Stays empty when the script passes nil, so Initialize receives an empty
                      // std::function and not a wrapper around a missing Lua function.
                      std::function<void()> done;
                      if (initOK) {
                          // Captures the Lua function by value, because the callback is moved into
                          // Initialize and may outlive this parameter.
                          done = [initOK] { initOK.Call(); };
                      }
                      self.Initialize(std::move(manifestName), std::move(done));
                  })
        .Function<&R::LoadObjectAssetSync>("LoadObjectAssetSync")
        .Function<&R::LoadSceneObjectAssetSync>("LoadSceneObjectAssetSync")
        .Function<&R::LoadSpriteAssetSync>("LoadSpriteAssetSync")
        .Function<&R::LoadTextureAssetSync>("LoadTextureAssetSync")
        .Function<&R::LoadAnimatorCtrlAssetSync>("LoadAnimatorCtrlAssetSync")
        .Function<&R::LoadObjectAsset>("LoadObjectAsset")
        .Function<&R::LoadSpriteAsset>("LoadSpriteAsset")
        .Function<&R::LoadTextureAsset>("LoadTextureAsset")
        .Function<&R::LoadSceneObjectAsset>("LoadSceneObjectAsset")
        .Function<&R::LoadAnimatorCtrlAsset>("LoadAnimatorCtrlAsset")
        .Function<&R::UnloadAssetBundle>("UnloadAssetBundle");
}

// The script name is plain "GameUtils", without the "Tessel." prefix the other classes have. The
// three name helpers are static and need no object; SendHttp is called on an instance.
void RegisterGameUtils(lua::State& state) {
    lua::Class<GameUtils>(state, "GameUtils")
        .Base<engine::Behaviour>()
        .StaticFunction("GetAbName", &GameUtils::GetAbName)
        .StaticFunction("GetImagePackingTag", &GameUtils::GetImagePackingTag)
        .StaticFunction("GetFileName", &GameUtils::GetFileName)
        .Function<&GameUtils::SendHttp>("SendHttp");
}

// LoadScene works on the manager instance, while AddScene and RemoveScene are static and are
// registered as such.
void RegisterSceneManager(lua::State& state) {
    lua::Class<SceneManager>(state, "Tessel.SceneManager")
        .Base<Manager>()
        .Function<&SceneManager::LoadScene>("LoadScene")
        .StaticFunction("AddScene", &SceneManager::AddScene)
        .StaticFunction("RemoveScene", &SceneManager::RemoveScene);
}

// CreatePool is registered twice under one name, once for each kind of prefab: a plain pointer to
// a scene object, or a shared pointer to a template. A change to the other parameters has to be
// made in both.
void RegisterObjectPoolManager(lua::State& state) {
    // Pools themselves are not script objects: CreatePool and GetPool tell whether the pool is
    // there, and scripts take and return objects by the pool's name. The prefab is a scene
    // object or a template loaded from a bundle.
    lua::Class<ObjectPoolManager>(state, "Tessel.ObjectPoolManager")
        .Base<Manager>()
        .Function("CreatePool",
                  [](ObjectPoolManager& self, const std::string& poolName, int initSize,
                     int maxSize, engine::GameObject* prefab) {
                      // Scripts get true when the manager returned a pool and false when it
                      // returned null; the pointer itself does not leave C++.
                      return self.CreatePool(poolName, initSize, maxSize, prefab) != nullptr;
                  })
        .Function("CreatePool",
                  [](ObjectPoolManager& self, const std::string& poolName, int initSize,
                     int maxSize, std::shared_ptr<engine::ObjectTemplate> prefab) {
                      // The shared pointer is moved on, so the manager receives this reference to
                      // the template without another copy.
                      return self.CreatePool(poolName, initSize, maxSize, std::move(prefab)) !=
                             nullptr;
                  })
        .Function("GetPool",
                  [](const ObjectPoolManager& self, std::string_view poolName) {
                      return self.GetPool(poolName) != nullptr;
                  })
        .Function("Get", [](ObjectPoolManager& self,
                            std::string_view poolName) { return self.Get(poolName); })
        .Function("Release", [](ObjectPoolManager& self, std::string_view poolName,
                                engine::GameObject* go) { self.Release(poolName, go); });
}

}  // namespace

// A new helper in this file has no effect until it is called here. This has to run on a state
// before its scripts use these classes.
void RegisterResourcesBindings(lua::State& state) {
    RegisterResourceManager(state);
    RegisterGameUtils(state);
    RegisterSceneManager(state);
    RegisterObjectPoolManager(state);
}

}  // namespace Tessel
