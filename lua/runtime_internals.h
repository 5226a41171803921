#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "lua/core.h"

// What the binding layer's own files share beyond core.h. Not part of the public API.
namespace lua::detail {

// The empty cast chain: an object that already is of the asked class.
extern const CastChain kNoCasts;

// A C++ type name as the compiler's demangler writes it.
std::string Demangle(const char* name);

// Pushes "<where><prefix>: <text>" for an error raised at `level`.
void PushFailure(lua_State* L, int level, std::string_view prefix, std::string_view text);
// Runs `body` with C++ exceptions turned into a message on the stack (returns kFailed). The
// caller raises it once this frame, and every C++ object in it, is gone.
int RunGuarded(lua_State* L, int (*body)(lua_State*), int level);
// A Lua C function that runs `Body` under RunGuarded and raises what it threw.
template <int (*Body)(lua_State*)>
int Guarded(lua_State* L) {
    const int results = RunGuarded(L, Body, 1);
    if (results < 0) {
        return lua_error(L);
    }
    return results;
}

// Appends the parts of a dotted name to `parts`, empty ones included ("a." is "a", "").
void AppendDottedParts(std::string_view path, std::vector<std::string_view>& parts);

// Sets field `key` of the table at `table` to the value on top (which is popped).
void SetField(lua_State* L, int table, std::string_view key);
// Registry references.
int NewRef(lua_State* L);
// A reference to the value at `index`, which stays where it is.
int NewRefTo(lua_State* L, int index);
void PushRef(lua_State* L, int ref);

// The metamethods of object userdata.
int ObjectGc(lua_State* L);
int ObjectEquals(lua_State* L);
int IsNilFunction(lua_State* L);
int ObjectToString(lua_State* L);

// Pushes a new metatable for shell arrays.
void PushArrayMetatable(lua_State* L);

}  // namespace lua::detail
