/*
 * Builds the script host, starts the scripts and carries calls from the engine into Lua. Awake
 * creates the loader and the state, opens the native modules and registers the engine's classes; a
 * start then adds search paths, runs the base scripts and the entry script, and attaches the
 * looper last. Later calls reach the state through Checked, which throws once it is closed. Close
 * undoes it all, also after a failed Awake.
 */
#include "script/lua_manager.h"

#include <lua.hpp>

#include <filesystem>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "script/base_scripts.h"
#include "script/catalogue.h"
#include "script/lua_looper.h"
#include "script/lua_waits.h"
#include "script/pb_module.h"
#include "script/struct_module.h"
#include "util/util.h"

extern "C" {
// C linkage, so that the names match the symbols of the C libraries.
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace Tessel {
namespace {

// Calls a native opener protected; its module table is left on the stack. A module that does
// not record itself in package.loaded is recorded under `name`, so require finds it.
void OpenLibrary(lua_State* L, lua_CFunction opener, const char* name) {
    // A Lua error raised outside a protected call would end the process through Lua's panic
    // handler; here it becomes a lua::Error.
    lua_pushcfunction(L, opener);
    if (lua_pcall(L, 0, 1, 0) != 0) {
        // Copied before the pop, after which Lua may collect the string. An error value that is
        // neither string nor number gives a null pointer here.
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        lua_pop(L, 1);
        throw lua::Error("cannot open the native module " + std::string(name) + ": " + message);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, name);
    const bool recorded = !lua_isnil(L, -1);
    lua_pop(L, 1);
    // The stack is now the opener's result, then `_LOADED`. A module that has recorded itself is
    // left as it is, and so is a result that is not a table.
    if (!recorded && lua_istable(L, -2)) {
        lua_pushvalue(L, -2);
        lua_setfield(L, -2, name);
    }
    // Drops `_LOADED` and leaves the opener's result on top for the caller.
    lua_pop(L, 1);
}

}  // namespace

void LuaManager::Awake() {
    // A host missing a module or part of its classes would fail later in ways far from the
    // cause: it stays closed instead, and the reason is in the engine log.
    try {
        loader = std::make_unique<LuaLoader>();
        lua = std::make_unique<lua::State>();
        LuaFileUtils::InstallSearcher(*lua);
        OpenLibs();
        // OpenLibs leaves six module tables on the stack, one for each direct OpenLibrary call.
        // They stay reachable through package.loaded.
        lua->SetTop(0);
        RegisterCatalogue(*lua);
        RegisterWaitHelpers(*lua, *this);
    } catch (...) {
        // Close copes with a half-made host: it tests `lua` for null, and the other members may be
        // empty.
        Close();
        throw;
    }
}

void LuaManager::OpenLibs() {
    lua_State* L = lua->Raw();
    OpenLibrary(L, luaopen_pb, "pb");
    OpenLibrary(L, luaopen_ffi, "ffi");
    OpenLibrary(L, luaopen_bit, "bit");
    OpenLibrary(L, luaopen_struct, "struct");
    OpenLibrary(L, luaopen_lpeg, "lpeg");
    OpenLibrary(L, luaopen_socket_core, "socket.core");
    OpenCJson();
}

// Stores both modules under their names without looking at what is recorded. Each lua_setfield
// pops the module table, so this method leaves the stack as it found it.
void LuaManager::OpenCJson() {
    lua_State* L = lua->Raw();
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    OpenLibrary(L, luaopen_cjson, "cjson");
    lua_setfield(L, -2, "cjson");
    OpenLibrary(L, luaopen_cjson_safe, "cjson.safe");
    lua_setfield(L, -2, "cjson.safe");
    lua_pop(L, 1);
}

// The order matters: the paths and bundles must be known before a script is read, and the base
// scripts run before Main.lua. The looper comes last, so its Start looks for the events after Main
// has run.
void LuaManager::InitStart() {
    Checked();
    InitLuaPath();
    InitLuaBundle();
    StartBase();
    StartMain();
    StartLooper();
}

void LuaManager::StartScript(const std::string& path) {
    Checked();
    // Made absolute so that a bare file name has a folder too: "run.lua" started in /work gives
    // the search path /work and the chunk name "run.lua".
    const std::filesystem::path file = std::filesystem::absolute(path);
    loader->beZip = false;
    loader->AddSearchPath(file.parent_path().string());
    InitLuaPath();
    StartBase();
    // The qualified name calls the LuaFileUtils version of ReadFile, whatever LuaLoader overrides.
    std::optional<std::vector<uint8_t>> bytes = loader->LuaFileUtils::ReadFile(file.string());
    if (!bytes) {
        throw lua::Error("cannot open " + path + ": No such file or directory");
    }
    lua->Run(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
             file.filename().string());
    StartLooper();
}

void LuaManager::InitLuaPath() {
    loader->AddSearchPath(Util::DataPath() + "lua");
}

// Gives the loader each ".assetpack" file below the "lua" folder, by its path relative to the data
// path and in lower case. With the data path "/game/", "/game/lua/UI/Main.assetpack" becomes
// "lua/ui/main.assetpack". A missing folder adds nothing, and plain-file mode skips the search.
void LuaManager::InitLuaBundle() {
    if (!loader->beZip) {
        return;
    }
    const std::string data = Util::DataPath();
    const std::filesystem::path folder = data + "lua";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return;
    }
    std::vector<std::string> names;
    // The error_code overloads keep a directory error from throwing: the walk ends, and the names
    // found so far are still added.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".assetpack") {
            continue;
        }
        std::string name = it->path().generic_string();
        for (size_t at = name.find(data); at != std::string::npos; at = name.find(data, at)) {
            name.erase(at, data.size());
        }
        for (char& c : name) {
            c = c == '\\' ? '/' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        names.push_back(std::move(name));
    }
    // Directory order is the file system's; a fixed order makes replacements repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        loader->AddBundle(name);
    }
}

// A copy found by the loader wins over the built-in text, so a base script can be replaced without
// a new build. Both run under the same chunk name.
void LuaManager::StartBase() {
    for (const BaseScript& script : BaseScripts()) {
        const std::string name(script.name);
        std::optional<std::vector<uint8_t>> bytes = loader->ReadFile(name);
        if (bytes) {
            lua->Run(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                     name + ".lua");
        } else {
            lua->Run(script.text, name + ".lua");
        }
    }
}

// Main.lua is run first because running it is what defines the global Main.
void LuaManager::StartMain() {
    DoFile("Main.lua");
    lua::Function main = Checked().GetFunction("Main");
    if (!main.IsValid()) {
        throw lua::Error("Main.lua defines no global function Main to start the scripts");
    }
    main.Call();
    main.Release();
}

void LuaManager::StartLooper() {
    LuaLooper* looper = GetGameObject().AddComponent<LuaLooper>();
    // Must be set before the looper's Start runs: with no state, Fetch returns empty Beats and no
    // event would ever be raised.
    looper->SetState(*lua);
    loop = looper;
}

std::vector<lua::Value> LuaManager::DoFile(const std::string& filename) {
    return LuaFileUtils::RunFile(Checked(), filename);
}

void LuaManager::WarnMissing(lua::State::Path path) {
    std::string name;
    for (std::string_view piece : path) {
        if (!name.empty()) {
            name += '.';
        }
        name += piece;
    }
    engine::Debug::LogWarning("script function " + name + " does not exist");
}

// Three arguments arrive in the script as three; eight arrive as one array of eight, and none as
// one empty array.
void LuaManager::CallAt(lua::State::Path path, const std::vector<lua::Value>& args) {
    bool called;
    if (!args.empty() && args.size() <= kMaxSpreadArguments) {
        called = Checked().CallGlobal(path, args);
    } else {
        const lua::Value array(args);
        // A span of length one over the local Value, so the script function gets a single
        // argument.
        called = Checked().CallGlobal(path, std::span<const lua::Value>(&array, 1));
    }
    if (!called) {
        WarnMissing(path);
    }
}

// An empty optional means the function does not exist; an existing function that returns nothing
// gives an empty vector. Unlike CallAt, this does not pack the arguments into an array.
std::optional<std::vector<lua::Value>> LuaManager::CallReturnAt(
    lua::State::Path path, const std::vector<lua::Value>& args) {
    std::optional<std::vector<lua::Value>> results = Checked().CallGlobalReturn(path, args);
    if (!results) {
        WarnMissing(path);
    }
    return results;
}

void LuaManager::CallFunction(std::string_view funcName, const std::vector<lua::Value>& args) {
    // The name goes on as a single path element; it is not split here.
    CallAt({funcName}, args);
}

void LuaManager::CallFunction(std::string_view module, std::string_view funcName,
                              const std::vector<lua::Value>& args) {
    CallAt({module, funcName}, args);
}

std::optional<std::vector<lua::Value>> LuaManager::CallFunctionReturn(
    std::string_view funcName, const std::vector<lua::Value>& args) {
    return CallReturnAt({funcName}, args);
}

std::optional<std::vector<lua::Value>> LuaManager::CallFunctionReturn(
    std::string_view module, std::string_view funcName, const std::vector<lua::Value>& args) {
    return CallReturnAt({module, funcName}, args);
}

void LuaManager::LuaGC() {
    Checked().Gc(LUA_GCCOLLECT, 0);
}

// Users of the state go before the state: the looper holds function handles, and the waits'
// routines on this component hold the scripts' resume functions. A second call finds null pointers
// and does nothing.
void LuaManager::Close() {
    if (LuaLooper* looper = loop.Get()) {
        engine::Object::DestroyImmediate(looper);
    }
    loop = nullptr;
    StopAllCoroutines();
    if (lua) {
        lua->Close();
    }
    lua.reset();
    loader.reset();
}

void LuaManager::OnDestroy() {
    Close();
}

// The gate for calls into the scripts: after Close, or after an Awake that failed, they get an
// exception instead of a null state.
lua::State& LuaManager::Checked() const {
    if (!lua || !lua->IsOpen()) {
        throw lua::Error("the script host is closed");
    }
    return *lua;
}

}  // namespace Tessel
