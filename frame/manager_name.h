#pragma once

namespace Tessel {

// Registry names of the managers.
struct ManagerName {
    static constexpr const char* Lua = "LuaManager";
    static constexpr const char* Game = "GameManager";
    // The timer manager's class is TimerManager; its registry name differs.
    static constexpr const char* Timer = "TimeManager";
    static constexpr const char* Network = "NetworkManager";
    static constexpr const char* Resource = "ResourceManager";
    static constexpr const char* Thread = "ThreadManager";
    static constexpr const char* ObjectPool = "ObjectPoolManager";
    static constexpr const char* ThirdPlatform = "PlatformManager";
    static constexpr const char* SceneManager = "SceneManager";
    static constexpr const char* LoadingManager = "LoadingManager";
};

}  // namespace Tessel
