/*
 * Fills the facade at start-up, the message command first and then the managers one by one, each
 * under a name from ManagerName; the message passed in is not read.
 */
#include "frame/start_up_command.h"

#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/loading_manager.h"
#include "frame/manager_name.h"
#include "frame/noti_const.h"
#include "frame/thread_manager.h"
#include "net/network_manager.h"
#include "net/socket_command.h"
#include "platform/platform_manager_android.h"
#include "resources/object_pool_manager.h"
#include "resources/resource_manager.h"
#include "resources/scene_manager.h"
#include "script/lua_manager.h"
#include "script/timer_manager.h"

namespace Tessel {

void StartUpCommand::Execute(IMessage&) {
    auto& facade = AppFacade::Instance();
    // Registered ahead of the managers, so the command is already in place when the first creation
    // hook runs.
    facade.RegisterCommand(NotiConst::DISPATCH_MESSAGE, CommandOf<SocketCommand>());
    facade.AddManager<LuaManager>(ManagerName::Lua);
    facade.AddManager<TimerManager>(ManagerName::Timer);
    facade.AddManager<NetworkManager>(ManagerName::Network);
    facade.AddManager<ResourceManager>(ManagerName::Resource);
    facade.AddManager<ThreadManager>(ManagerName::Thread);
    facade.AddManager<ObjectPoolManager>(ManagerName::ObjectPool);
    // The Android class goes in under the general ThirdPlatform name, so a lookup by name does not
    // mention the platform.
    facade.AddManager<PlatformManagerAndroid>(ManagerName::ThirdPlatform);
    facade.AddManager<SceneManager>(ManagerName::SceneManager);
    facade.AddManager<LoadingManager>(ManagerName::LoadingManager);
    facade.AddManager<GameManager>(ManagerName::Game);
}

}  // namespace Tessel
