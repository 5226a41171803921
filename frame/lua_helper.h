#pragma once

#include <string_view>

#include "frame/shell_types.h"

namespace Tessel {

class GameManager;
class ResourceManager;
class NetworkManager;
class TimerManager;
class SceneManager;
class PlatformManager;
class ObjectPoolManager;
class LoadingManager;

// The manager look-ups for scripts, without a cache: each is null until the manager exists.
class LuaHelper {
  public:
    LuaHelper() = delete;

    // The program's own class of that full name, or null.
    static const ShellType* GetType(std::string_view classname);

    static GameManager* GetGameManager();
    static ResourceManager* GetResManager();
    static NetworkManager* GetNetManager();
    static TimerManager* GetTimerManager();
    static SceneManager* GetSceneManager();
    static PlatformManager* GetPlatformManager();
    static ObjectPoolManager* GetObjectPoolManager();
    static LoadingManager* GetLoadingManager();
};

}  // namespace Tessel
