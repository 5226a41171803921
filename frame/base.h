#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "frame/controller.h"

namespace Tessel {

class AppFacade;
class LuaManager;
class ResourceManager;
class NetworkManager;
class TimerManager;
class ThreadManager;
class ObjectPoolManager;
class LoadingManager;
class PlatformManager;

class IManager {
  public:
    virtual ~IManager() = default;
};

// A shell component with cached look-ups of the facade and the managers. A cached manager that
// the engine has destroyed is looked up again.
class Base : public engine::Behaviour {
  public:
    // Subscribes (or unsubscribes) the view to the names; nothing for an empty list.
    void RegisterMessage(IView& view, const std::vector<std::string>& messages);
    void RemoveMessage(IView& view, const std::vector<std::string>& messages);

    AppFacade& facade();
    Tessel::LuaManager* LuaManager();
    Tessel::ResourceManager* ResManager();
    Tessel::NetworkManager* NetManager();
    Tessel::TimerManager* TimerManager();
    Tessel::ThreadManager* ThreadManager();
    Tessel::ObjectPoolManager* ObjPoolManager();
    Tessel::LoadingManager* LoadingManager();
    Tessel::PlatformManager* platformManager();

  private:
    template <class T>
    T* Cached(engine::Ref<T>& cache, const char* registryName);

    AppFacade* m_Facade = nullptr;
    engine::Ref<Tessel::LuaManager> m_LuaMgr;
    engine::Ref<Tessel::ResourceManager> m_ResMgr;
    engine::Ref<Tessel::NetworkManager> m_NetMgr;
    engine::Ref<Tessel::TimerManager> m_TimerMgr;
    engine::Ref<Tessel::ThreadManager> m_ThreadMgr;
    engine::Ref<Tessel::ObjectPoolManager> m_ObjectPoolMgr;
    engine::Ref<Tessel::PlatformManager> m_PlatformMgr;
    engine::Ref<Tessel::LoadingManager> m_loadingManager;
};

// Base of every manager: one instance a class, attached to the "GameManager" object and found
// by registry name.
class Manager : public Base, public IManager {};

// A component that receives the bus messages it subscribed to.
class View : public Base, public IView {
  public:
    void OnMessage(IMessage&) override {}
};

}  // namespace Tessel
