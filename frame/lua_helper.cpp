/*
 * Gives scripts static access to the shell: type look-ups go to ShellTypes, manager look-ups go to
 * the application facade by registry name, and two helpers pass data to a Lua function with a log
 * line. It holds no state, so each manager call asks the facade again.
 */
#include "frame/lua_helper.h"

#include <string>

#include "engine/core/debug.h"
#include "engine/core/unicode.h"

#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/loading_manager.h"
#include "frame/manager_name.h"
#include "net/network_manager.h"
#include "platform/platform_manager.h"
#include "resources/object_pool_manager.h"
#include "resources/resource_manager.h"
#include "resources/scene_manager.h"
#include "script/timer_manager.h"

namespace Tessel {

const ShellType* LuaHelper::GetType(std::string_view classname) {
    return ShellTypes::Find(classname);
}

GameManager* LuaHelper::GetGameManager() {
    return AppFacade::Instance().GetManager<GameManager>(ManagerName::Game);
}
ResourceManager* LuaHelper::GetResManager() {
    return AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
}
NetworkManager* LuaHelper::GetNetManager() {
    return AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network);
}
TimerManager* LuaHelper::GetTimerManager() {
    return AppFacade::Instance().GetManager<TimerManager>(ManagerName::Timer);
}
SceneManager* LuaHelper::GetSceneManager() {
    return AppFacade::Instance().GetManager<SceneManager>(ManagerName::SceneManager);
}
// The type asked for is the base PlatformManager, while the shell's type table lists
// PlatformManagerAndroid as the component.
PlatformManager* LuaHelper::GetPlatformManager() {
    return AppFacade::Instance().GetManager<PlatformManager>(ManagerName::ThirdPlatform);
}
ObjectPoolManager* LuaHelper::GetObjectPoolManager() {
    return AppFacade::Instance().GetManager<ObjectPoolManager>(ManagerName::ObjectPool);
}
LoadingManager* LuaHelper::GetLoadingManager() {
    return AppFacade::Instance().GetManager<LoadingManager>(ManagerName::LoadingManager);
}

void LuaHelper::OnCallLuaFunc(std::span<const uint8_t> data, const lua::Function& func) {
    if (func) {
        func.Call(data);
    }
    engine::Debug::LogWarning("OnCallLuaFunc length:>>" + std::to_string(data.size()));
}

void LuaHelper::OnJsonCallFunc(std::string_view data, const lua::Function& func) {
    // Logging comes first, so the text is in the log even if the script call fails. The length
    // differs from the byte count for non-ASCII text: "é" has two UTF-8 bytes but counts as 1.
    engine::Debug::LogWarning("OnJsonCallback data:>>" + std::string(data) + " lenght:>>" +
                              std::to_string(engine::Utf16Length(data)));
    if (func) {
        func.Call(data);
    }
}

}  // namespace Tessel
