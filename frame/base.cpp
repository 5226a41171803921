/*
 * Gives access to the facade and the managers on first use, and forwards message registrations to
 * the Controller. The manager accessors share Cached, which asks the facade by registry name and
 * keeps the answer in the member passed to it.
 */
#include "frame/base.h"

#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/loading_manager.h"
#include "frame/manager_name.h"
#include "frame/thread_manager.h"
#include "net/network_manager.h"
#include "platform/platform_manager.h"
#include "resources/object_pool_manager.h"
#include "resources/resource_manager.h"
#include "script/lua_manager.h"
#include "script/timer_manager.h"

namespace Tessel {

void Base::RegisterMessage(IView& view, const std::vector<std::string>& messages) {
    // With no messages the Controller is not touched at all.
    if (!messages.empty()) {
        Controller::Instance().RegisterViewCommand(view, messages);
    }
}

void Base::RemoveMessage(IView& view, const std::vector<std::string>& messages) {
    if (!messages.empty()) {
        Controller::Instance().RemoveViewCommand(view, messages);
    }
}

AppFacade& Base::facade() {
    if (!m_Facade) {
        m_Facade = &AppFacade::Instance();
    }
    return *m_Facade;
}

// While the cache tests false, each call asks the facade again, so an early call that found
// nothing does not fix that result.
template <class T>
T* Base::Cached(engine::Ref<T>& cache, const char* registryName) {
    if (!cache) {
        cache = facade().GetManager<T>(registryName);
    }
    return cache.Get();
}

// The return type is qualified because inside the class the plain name means this method, not the
// type.
Tessel::LuaManager* Base::LuaManager() {
    return Cached(m_LuaMgr, ManagerName::Lua);
}
Tessel::ResourceManager* Base::ResManager() {
    return Cached(m_ResMgr, ManagerName::Resource);
}
Tessel::NetworkManager* Base::NetManager() {
    return Cached(m_NetMgr, ManagerName::Network);
}
Tessel::TimerManager* Base::TimerManager() {
    return Cached(m_TimerMgr, ManagerName::Timer);
}
Tessel::ThreadManager* Base::ThreadManager() {
    return Cached(m_ThreadMgr, ManagerName::Thread);
}
Tessel::ObjectPoolManager* Base::ObjPoolManager() {
    return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool);
}
Tessel::LoadingManager* Base::LoadingManager() {
    return Cached(m_loadingManager, ManagerName::LoadingManager);
}
Tessel::PlatformManager* Base::platformManager() {
    return Cached(m_PlatformMgr, ManagerName::ThirdPlatform);
}

}  // namespace Tessel
