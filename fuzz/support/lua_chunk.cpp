/*
 * Runs one chunk in a Lua state of its own, closed again at the end, so that no globals pass from
 * one input to the next.
 */
#include "fuzz/support/lua_chunk.h"

#include <lua.hpp>

#include "fuzz/support/fuzz_input.h"

namespace tessel_fuzz {

void RunLuaChunk(int (*openModule)(lua_State*), std::string_view chunk,
                 const std::vector<std::string>& arguments) {
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        Fail("no Lua state");
    }
    luaL_openlibs(L);
    lua_pushcfunction(L, openModule);
    lua_call(L, 0, 0);
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=fuzz") != 0) {
        Fail(std::string("the fuzz chunk does not compile: ") + lua_tostring(L, -1));
    }
    // lua_pcall expects the function below its arguments, so these go on top of the loaded chunk,
    // first one first. Passing the length keeps zero bytes inside an argument.
    for (const std::string& argument : arguments) {
        lua_pushlstring(L, argument.data(), argument.size());
    }
    if (lua_pcall(L, static_cast<int>(arguments.size()), 0, 0) != 0) {
        Fail(std::string("the fuzz chunk failed: ") + lua_tostring(L, -1));
    }
    lua_close(L);
}

}  // namespace tessel_fuzz
