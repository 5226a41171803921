#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_type.h"
#include "engine/assets/object_template.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/component.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/resources.h"
#include "engine/core/text_asset.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "frame/shell_types.h"
#include "lua/class.h"
#include "lua/error.h"
#include "lua/state.h"
#include "lua/value.h"
#include "script/catalogue.h"
#include "script/lua_behaviour.h"
#include "script/lua_manager.h"
#include "script/timer_info.h"
#include "script/timer_manager.h"

namespace Tessel {

namespace {

using engine::Component;
using engine::GameObject;
using engine::Transform;
using engine::Vector3;

// A component of `go` whose class is the shell type named `typeName`, or null.
Component* FindShellComponent(const GameObject& go, std::string_view typeName) {
    const ShellType* type = ShellTypes::Find(typeName);
    if (!type || !type->addComponent) {
        return nullptr;
    }
    for (size_t i = 0; i < go.ComponentCount(); ++i) {
        Component* component = go.ComponentAt(i);
        if (!component->IsDestroyed() && std::type_index(typeid(*component)) == type->type) {
            return component;
        }
    }
    return nullptr;
}

void RegisterEngineObjects(lua::State& state) {
    lua::Class<engine::Object>(state, "Object")
        .Property("name", &engine::Object::Name,
                  [](engine::Object& self, std::string name) { self.SetName(std::move(name)); })
        .StaticFunction("Destroy",
                        [](engine::Object* object, std::optional<float> delay) {
                            engine::Object::Destroy(object, delay.value_or(0.0f));
                        })
        // A copy of a scene object, or an instance of a template loaded from a bundle: a new
        // root, or a child of `parent` when one is given.
        .StaticFunction("Instantiate",
                        [](const GameObject& original, std::optional<Transform*> parent) {
                            return engine::Instantiate(original, parent.value_or(nullptr));
                        })
        .StaticFunction("Instantiate", [](const engine::ObjectTemplate& original,
                                          std::optional<Transform*> parent) {
            return engine::Instantiate(original, parent.value_or(nullptr));
        });

    // A value, copied in and out: changing a Vector3 a script got does not move the transform.
    lua::Class<Vector3>(state, "Vector3")
        .Constructor<>()
        .Constructor<float, float, float>()
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z);

    lua::Class<GameObject>(state, "GameObject")
        .Base<engine::Object>()
        .StaticFunction("New",
                        [](std::optional<std::string> name) {
                            return GameObject::Create(name.value_or("GameObject"));
                        })
        .StaticFunction("Find", &GameObject::Find)
        .Property("activeSelf", &GameObject::ActiveSelf)
        .Property("activeInHierarchy", &GameObject::ActiveInHierarchy)
        .Function("SetActive", &GameObject::SetActive)
        .Property("layer", &GameObject::Layer, &GameObject::SetLayer)
        .Property("transform", [](const GameObject& self) { return &self.GetTransform(); })
        // Components are named by the full name of a shell component class.
        .Function("GetComponent",
                  [](const GameObject& self, std::string_view typeName) {
                      return FindShellComponent(self, typeName);
                  })
        .Function("AddComponent", [](GameObject& self, std::string_view typeName) -> Component* {
            const ShellType* type = ShellTypes::Find(typeName);
            if (!type || !type->addComponent) {
                throw lua::Error("no shell component class named '" + std::string(typeName) + "'");
            }
            return type->addComponent(self);
        });

    lua::Class<Component>(state, "Component")
        .Base<engine::Object>()
        .Property("gameObject", [](const Component& self) { return &self.GetGameObject(); })
        .Property("transform", [](const Component& self) { return &self.GetTransform(); });

    lua::Class<engine::Behaviour>(state, "Behaviour")
        .Base<Component>()
        .Property("enabled", &engine::Behaviour::Enabled, &engine::Behaviour::SetEnabled);

    lua::Class<Transform>(state, "Transform")
        .Base<Component>()
        .Property("localPosition", &Transform::LocalPosition,
                  [](Transform& self, const Vector3& v) { self.SetLocalPosition(v); })
        .Property("localEulerAngles", &Transform::LocalEulerAngles,
                  [](Transform& self, const Vector3& v) { self.SetLocalEulerAngles(v); })
        .Property("localScale", &Transform::LocalScale,
                  [](Transform& self, const Vector3& v) { self.SetLocalScale(v); })
        .Property("position", &Transform::Position,
                  [](Transform& self, const Vector3& v) { self.SetPosition(v); })
        .Property("eulerAngles", &Transform::EulerAngles)
        .Property("parent", &Transform::Parent,
                  [](Transform& self, Transform* parent) { self.SetParent(parent); })
        .Function("SetParent",
                  [](Transform& self, Transform* parent, std::optional<bool> worldPositionStays) {
                      self.SetParent(parent, worldPositionStays.value_or(true));
                  })
        .Property("childCount", &Transform::ChildCount)
        .Function("GetChild", &Transform::GetChild)
        .Function("Find", &Transform::Find);

    lua::Class<engine::TextAsset>(state, "TextAsset")
        .Base<engine::Object>()
        .Property("text", &engine::TextAsset::Text)
        .Property("bytes", &engine::TextAsset::Bytes);

    lua::Class<engine::Resources>(state, "Resources")
        .StaticFunction("Load",
                        [](std::string_view name) { return engine::Resources::LoadText(name); });
}

// An asset type named by its class ("TextAsset", "Texture2D", "Sprite", "ObjectTemplate"), or
// every type when no name is given.
std::optional<engine::AssetType> AssetTypeNamed(std::optional<std::string_view> typeName) {
    if (!typeName) {
        return std::nullopt;
    }
    std::optional<engine::AssetType> type = engine::AssetTypeFromName(*typeName);
    if (!type) {
        throw lua::Error("no asset type named '" + std::string(*typeName) + "'");
    }
    return type;
}

// The assets scripts get out of bundles, and the bundles themselves. Asset classes without a
// registration here (shaders, materials, animator controllers, ...) reach scripts as Object.
void RegisterEngineAssets(lua::State& state) {
    lua::Class<engine::Texture2D>(state, "Texture2D")
        .Base<engine::Object>()
        .Property("width", &engine::Texture2D::Width)
        .Property("height", &engine::Texture2D::Height);

    lua::Class<engine::Sprite>(state, "Sprite")
        .Base<engine::Object>()
        .Property("texture", &engine::Sprite::Texture)
        .Property("packingTag", &engine::Sprite::PackingTag);

    // A loaded prefab: scripts hand it on (ObjectPoolManager.CreatePool) rather than read it.
    lua::Class<engine::ObjectTemplate>(state, "ObjectTemplate").Base<engine::Object>();

    using engine::AssetBundle;
    // Requests are plain shared objects that scripts poll or wait on (coroutine.www).
    lua::Class<engine::AssetBundleCreateRequest>(state, "AssetBundleCreateRequest")
        .Property("isDone", &engine::AssetBundleCreateRequest::IsDone)
        .Property("progress", &engine::AssetBundleCreateRequest::Progress)
        .Property("assetBundle", &engine::AssetBundleCreateRequest::Bundle)
        .Property("error", &engine::AssetBundleCreateRequest::Error);
    lua::Class<engine::AssetBundleRequest>(state, "AssetBundleRequest")
        .Property("isDone", &engine::AssetBundleRequest::IsDone)
        .Property("progress", &engine::AssetBundleRequest::Progress)
        .Property("asset", &engine::AssetBundleRequest::Asset)
        .Property("allAssets", &engine::AssetBundleRequest::AllAssets)
        .Property("error", &engine::AssetBundleRequest::Error);

    lua::Class<AssetBundle>(state, "AssetBundle")
        .Base<engine::Object>()
        // Read-only: the name is the bundle's key among the loaded ones.
        .Property("name", &AssetBundle::Name)
        .Property("dependencies", &AssetBundle::Dependencies)
        .StaticFunction("LoadFromFile", &AssetBundle::LoadFromFile)
        .StaticFunction("LoadFromFileAsync", &AssetBundle::LoadFromFileAsync)
        .Function("Contains", &AssetBundle::Contains)
        .Function("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
        .Function("GetAllSceneNames", &AssetBundle::GetAllSceneNames)
        .Function(
            "LoadAsset",
            [](AssetBundle& self, std::string_view name, std::optional<std::string_view> typeName) {
                return self.LoadAsset(name, AssetTypeNamed(typeName));
            })
        .Function(
            "LoadAssetAsync",
            [](AssetBundle& self, std::string_view name, std::optional<std::string_view> typeName) {
                return self.LoadAssetAsync(name, AssetTypeNamed(typeName));
            })
        .Function("LoadAllAssets",
                  [](AssetBundle& self, std::optional<std::string_view> typeName) {
                      return self.LoadAllAssets(AssetTypeNamed(typeName));
                  })
        .Function("LoadAllAssetsAsync",
                  [](AssetBundle& self, std::optional<std::string_view> typeName) {
                      return self.LoadAllAssetsAsync(AssetTypeNamed(typeName));
                  })
        .Function("Unload", &AssetBundle::Unload);
}

void RegisterEngineServices(lua::State& state) {
    lua::Class<engine::Time>(state, "Time")
        .StaticProperty("time", &engine::Time::Now)
        .StaticProperty("deltaTime", &engine::Time::DeltaTime)
        .StaticProperty("frameCount", &engine::Time::FrameCount)
        .StaticProperty("timeScale", &engine::Time::TimeScale, &engine::Time::SetTimeScale)
        .StaticProperty("unscaledTime", &engine::Time::UnscaledTime)
        .StaticProperty("unscaledDeltaTime", &engine::Time::UnscaledDeltaTime)
        .StaticProperty("realtimeSinceStartup", &engine::Time::RealtimeSinceStartup)
        .StaticProperty("fixedTime", &engine::Time::FixedTime)
        .StaticProperty("fixedDeltaTime", &engine::Time::FixedDeltaTime,
                        &engine::Time::SetFixedDeltaTime);

    lua::Class<engine::Debug>(state, "Debug")
        .StaticFunction("Log", [](std::string_view m) { engine::Debug::Log(m); })
        .StaticFunction("LogWarning", [](std::string_view m) { engine::Debug::LogWarning(m); })
        .StaticFunction("LogError", [](std::string_view m) { engine::Debug::LogError(m); });

    lua::Class<engine::Application>(state, "Application")
        .StaticFunction(
            "Quit",
            [](std::optional<int> exitCode) { engine::Application::Quit(exitCode.value_or(0)); })
        .StaticProperty(
            "platform",
            [] { return std::string(engine::PlatformName(engine::Application::Platform())); })
        .StaticProperty("persistentDataPath", &engine::Application::PersistentDataPath)
        .StaticProperty("dataPath", &engine::Application::DataPath)
        .StaticProperty("streamingAssetsPath", &engine::Application::StreamingAssetsPath)
        .StaticProperty("internetReachability", &engine::Application::InternetReachability)
        .StaticProperty("targetFrameRate", &engine::Application::TargetFrameRate,
                        &engine::Application::SetTargetFrameRate)
        .StaticProperty("isMobilePlatform", &engine::Application::IsMobilePlatform)
        .StaticFunction("OpenURL", &engine::Application::OpenURL);

    lua::Class<engine::SystemInfo>(state, "SystemInfo")
        .StaticProperty("deviceUniqueIdentifier", &engine::SystemInfo::DeviceUniqueIdentifier)
        .StaticProperty("deviceModel", &engine::SystemInfo::DeviceModel)
        .StaticProperty("systemMemorySize", &engine::SystemInfo::SystemMemorySize);

    lua::Class<engine::Screen>(state, "Screen")
        .StaticProperty("width", &engine::Screen::Width)
        .StaticProperty("height", &engine::Screen::Height)
        .StaticProperty("sleepTimeout", &engine::Screen::SleepTimeout,
                        &engine::Screen::SetSleepTimeout)
        .StaticFunction("SetResolution", &engine::Screen::SetResolution);
}

void RegisterScriptClasses(lua::State& state) {
    lua::Class<LuaManager>(state, "Tessel.LuaManager")
        .Base<Manager>()
        .Function("InitStart", &LuaManager::InitStart)
        .Function("DoFile", &LuaManager::DoFile)
        .Function(
            "CallFunctionReturn",
            static_cast<std::optional<std::vector<lua::Value>> (LuaManager::*)(
                std::string_view, const std::vector<lua::Value>&)>(&LuaManager::CallFunctionReturn))
        .Function(
            "CallFunction",
            static_cast<void (LuaManager::*)(std::string_view, const std::vector<lua::Value>&)>(
                &LuaManager::CallFunction))
        .Function("LuaGC", &LuaManager::LuaGC)
        .Function("Close", &LuaManager::Close);

    lua::Class<LuaBehaviour>(state, "Tessel.LuaBehaviour")
        .Base<View>()
        .Function("AddAsset", &LuaBehaviour::AddAsset)
        .Function("TimerUpdate", &LuaBehaviour::TimerUpdate)
        .Function("AddClick", &LuaBehaviour::AddClick)
        .Function("RemoveClick", &LuaBehaviour::RemoveClick)
        .Function("AddToggleValueChange", &LuaBehaviour::AddToggleValueChange)
        .Function("RemoveToggleValueChange", &LuaBehaviour::RemoveToggleValueChange)
        .Function("AddPointDown", &LuaBehaviour::AddPointDown)
        .Function("RemovePointDown", &LuaBehaviour::RemovePointDown)
        .Function("AddPointUp", &LuaBehaviour::AddPointUp)
        .Function("RemovePointUp", &LuaBehaviour::RemovePointUp)
        .Function("ClearClick", &LuaBehaviour::ClearClick)
        .Function("ClearToggleEvent", &LuaBehaviour::ClearToggleEvent);

    lua::Class<TimerManager>(state, "Tessel.TimerManager")
        .Base<Manager>()
        .Function("StartTimer", &TimerManager::StartTimer)
        .Function("StopTimer", &TimerManager::StopTimer)
        .Function("AddTimerEvent", &TimerManager::AddTimerEvent)
        .Function("RemoveTimerEvent", &TimerManager::RemoveTimerEvent)
        .Function("StopTimerEvent", &TimerManager::StopTimerEvent)
        .Function("ResumeTimerEvent", &TimerManager::ResumeTimerEvent)
        .Property("Interval", &TimerManager::Interval, &TimerManager::SetInterval);

    lua::Class<TimerInfo>(state, "Tessel.TimerInfo")
        .Constructor<std::string, engine::Object*>()
        .Field("tick", &TimerInfo::tick)
        .Field("stop", &TimerInfo::stop)
        .Field("delete", &TimerInfo::isDelete)
        .Field("target", &TimerInfo::target)
        .Field("className", &TimerInfo::className);
}

}  // namespace

void RegisterEngineBindings(lua::State& state) {
    RegisterEngineObjects(state);
    RegisterEngineAssets(state);
    RegisterEngineServices(state);
}

void RegisterScriptBindings(lua::State& state) {
    RegisterScriptClasses(state);
}

}  // namespace Tessel
