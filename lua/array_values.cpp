// Arrays from the shell as scripts see them: 0-based element access, length, conversion to a table,
// and their metatable.
#include "lua/core.h"

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lua/array.h"
#include "lua/runtime_internals.h"
#include "lua/stack.h"

namespace lua::detail {

namespace {

// The stored pointer is cast straight from void* to ArrayBase*, which holds because
// PushSharedArray takes an ArrayBase* and files it under the same key.
ArrayBase& ArrayAt(lua_State* L, int index) {
    return *static_cast<ArrayBase*>(FindObject(L, index, KeyOf<ArrayBase>(), false).ptr);
}

// Turns the script's number into an element index, or throws. With Length 3, 0 to 2 pass, while
// -1, 3 and 1.5 are refused. Callers check first that the value is a number.
size_t ElementIndex(lua_State* L, const ArrayBase& array, int index) {
    const double number = lua_tonumber(L, index);
    const auto length = static_cast<double>(array.Length());
    // The test runs on the double before the cast to size_t, where a negative or huge value would
    // have no valid result. Written as a negated condition, it also refuses NaN, for which each
    // comparison is false.
    if (!(number >= 0 && number < length && std::trunc(number) == number)) {
        throw std::out_of_range("index " + std::string(lua_tostring(L, index)) +
                                " is outside the array (Length " + std::to_string(array.Length()) +
                                ")");
    }
    return static_cast<size_t>(number);
}

int ArrayIndexBody(lua_State* L) {
    const ArrayBase& array = ArrayAt(L, 1);
    // The exact type is tested, so the string "0" is not converted to an index and reads as nil,
    // as other unknown keys do.
    if (lua_type(L, 2) == LUA_TNUMBER) {
        array.PushElement(L, ElementIndex(L, array, 2));
        return 1;
    }
    if (lua_type(L, 2) == LUA_TSTRING) {
        const std::string_view key = lua_tostring(L, 2);
        if (key == "Length") {
            lua_pushnumber(L, static_cast<lua_Number>(array.Length()));
            return 1;
        }
        if (key == "ToTable") {
            // Upvalue 1 is the ToTable function that PushArrayMetatable bound, so each read yields
            // the same function object.
            lua_pushvalue(L, lua_upvalueindex(1));
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int ArrayNewIndexBody(lua_State* L) {
    ArrayBase& array = ArrayAt(L, 1);
    if (lua_type(L, 2) != LUA_TNUMBER) {
        const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
        throw std::runtime_error(std::string("an Array has no field '") + key +
                                 "' to set; elements are set by number");
    }
    const size_t index = ElementIndex(L, array, 2);
    // An ArgError speaks of a stack position; it is rethrown with the 0-based element number the
    // script used.
    try {
        array.SetElement(L, index, 3);
    } catch (const ArgError& error) {
        throw std::runtime_error("bad value for element " + std::to_string(index) + " (" +
                                 error.Message() + ")");
    }
    return 0;
}

int ArrayLengthBody(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(ArrayAt(L, 1).Length()));
    return 1;
}

int ArrayToTableBody(lua_State* L) {
    const ArrayBase& array = ArrayAt(L, 1);
    lua_createtable(L, static_cast<int>(array.Length()), 0);
    for (size_t i = 0; i < array.Length(); ++i) {
        array.PushElement(L, i);
        // Shifts to Lua's 1-based keys: element 0 lands at key 1. The call pops the value, leaving
        // the table on top for the next round.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

int ArrayToStringBody(lua_State* L) {
    const ArrayBase& array = ArrayAt(L, 1);
    const std::string text =
        "Array<" + array.ElementName(CoreOf(L)) + ">: Length " + std::to_string(array.Length());
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

}  // namespace

void PushSharedArray(lua_State* L, ArrayBase* array, const void* identity,
                     std::shared_ptr<void> owner) {
    PushSharedObject(L, KeyOf<ArrayBase>(), typeid(ArrayBase), array, identity, std::move(owner));
}

// Leaves the new metatable on top of the stack for the caller.
void PushArrayMetatable(lua_State* L) {
    lua_createtable(L, 0, 7);
    lua_pushcfunction(L, Guarded<ArrayToTableBody>);
    lua_pushcclosure(L, Guarded<ArrayIndexBody>, 1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, Guarded<ArrayNewIndexBody>);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, Guarded<ArrayLengthBody>);
    lua_setfield(L, -2, "__len");
    lua_pushcfunction(L, Guarded<ArrayToStringBody>);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, ObjectGc);
    lua_setfield(L, -2, "__gc");
    // With this field set, getmetatable gives scripts the string "Array" instead of the table, and
    // setmetatable raises an error.
    lua_pushliteral(L, "Array");
    lua_setfield(L, -2, "__metatable");
}

}  // namespace lua::detail
