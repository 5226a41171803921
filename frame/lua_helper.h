#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/shell_types.h"
#include "lua/function.h"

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

    // Hands the bytes to `func` as one Lua string (when it is set), then logs their count.
    static void OnCallLuaFunc(std::span<const uint8_t> data, const lua::Function& func);
    // Logs the text and its length in UTF-16 units, then hands it to `func` when it is set.
    static void OnJsonCallFunc(std::string_view data, const lua::Function& func);
};

}  // namespace Tessel
