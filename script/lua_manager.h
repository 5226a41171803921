#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/base.h"
#include "lua/state.h"
#include "lua/value.h"
#include "script/lua_loader.h"

namespace Tessel {

class LuaLooper;

// The script host (registered as "LuaManager"): owns the one Lua state of the application.
// Its creation makes the state, opens the native modules, registers the script-facing classes
// and the timed-wait helpers; InitStart runs the scripts. All on the main thread.
class LuaManager : public Manager {
  public:
    // More arguments than this are passed to script functions as one array.
    static constexpr size_t kMaxSpreadArguments = 7;

    // Registers the script bundles, runs the base scripts and "Main.lua", calls its global
    // `Main` and attaches the per-frame driver. Called once.
    void InitStart();
    // For tools and tests: the same start with the Lua file at `path` as the entry point in
    // place of the script bundle and `Main` (plain-file mode, the file's folder searched first).
    void StartScript(const std::string& path);

    // Runs a script read through the loader ("Logic/Game").
    std::vector<lua::Value> DoFile(const std::string& filename);
    // Calls the script function at the dotted name. 1 to 7 arguments are passed separately;
    // none or more than 7 are passed as one array. A missing function is logged and skipped.
    void CallFunction(std::string_view funcName, const std::vector<lua::Value>& args);
    // The same with the module and function names apart ("Network", "OnSocket"), as
    // Util.CallMethod takes them: nothing is joined.
    void CallFunction(std::string_view module, std::string_view funcName,
                      const std::vector<lua::Value>& args);
    // The same with 1 to 7 arguments of any type the push rules take, passed straight onto the
    // Lua stack: no Value and no array is made on the way.
    template <class... A>
    requires(sizeof...(A) >= 1 && sizeof...(A) <= kMaxSpreadArguments) void CallFunctionWith(
        std::string_view module, std::string_view funcName, A&&... args) {
        if (!Checked().CallGlobalWith({module, funcName}, std::forward<A>(args)...)) {
            WarnMissing({module, funcName});
        }
    }
    // Calls with every argument passed separately and returns all results; nothing when the
    // function does not exist.
    std::optional<std::vector<lua::Value>> CallFunctionReturn(std::string_view funcName,
                                                              const std::vector<lua::Value>& args);
    std::optional<std::vector<lua::Value>> CallFunctionReturn(std::string_view module,
                                                              std::string_view funcName,
                                                              const std::vector<lua::Value>& args);
    // One full garbage collection.
    void LuaGC();
    // Ends the script host: the per-frame driver goes, the state is closed. Idempotent.
    void Close();

    // Null once closed.
    lua::State* GetState() { return lua.get(); }
    LuaLoader* GetLoader() { return loader.get(); }

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    void OpenLibs();
    void OpenCJson();
    void InitLuaPath();
    void InitLuaBundle();
    void StartBase();
    void StartMain();
    void StartLooper();
    void CallAt(lua::State::Path path, const std::vector<lua::Value>& args);
    std::optional<std::vector<lua::Value>> CallReturnAt(lua::State::Path path,
                                                        const std::vector<lua::Value>& args);
    lua::State& Checked() const;
    static void WarnMissing(lua::State::Path path);

    std::unique_ptr<lua::State> lua;
    std::unique_ptr<LuaLoader> loader;
    engine::Ref<LuaLooper> loop;
};

}  // namespace Tessel
