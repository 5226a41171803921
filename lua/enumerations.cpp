// Enumerations: tables of named integers that refuse unknown names and stores, and their conversion
// from integers.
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

// lua_tostring turns a number into a string in its own stack slot, which does not matter here
// because both handlers raise an error next. Other types give their type name, so a table used as
// a key reads as "table" and the text is never null.
const char* KeyText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        return lua_tostring(L, index);
    }
    return luaL_typename(L, index);
}

// Upvalue 1: the enumeration's name. Raised straight away: no C++ object lives here.
int EnumIndex(lua_State* L) {
    return luaL_error(L, "%s has no value named '%s'", lua_tostring(L, lua_upvalueindex(1)),
                      KeyText(L, 2));
}

int EnumNewIndex(lua_State* L) {
    return luaL_error(L, "%s is read-only: cannot set '%s'", lua_tostring(L, lua_upvalueindex(1)),
                      KeyText(L, 2));
}

// Upvalues: the table from values to names, the enumeration's name.
int IntToEnum(lua_State* L) {
    // The reverse table only proves that the value exists; the name found there is dropped and the
    // number itself is returned. With 1 registered, 1 comes back as 1, while an unregistered 7
    // raises the error.
    const lua_Number number = luaL_checknumber(L, 1);
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_isnil(L, -1)) {
        return luaL_error(L, "%s has no value %s", lua_tostring(L, lua_upvalueindex(2)),
                          lua_tostring(L, 1));
    }
    lua_pushnumber(L, number);
    return 1;
}

}  // namespace

// Opening a known key again under the same path returns the existing entry, so its values can be
// added in several steps.
EnumInfo& Core::OpenEnum(TypeKey key, std::string_view path) {
    for (auto& info : m_enums) {
        if (info->key == key) {
            if (info->path != path) {
                throw Error("the enumeration " + info->path + " is registered again as " +
                            std::string(path));
            }
            return *info;
        }
    }
    lua_State* L = m_L;
    const int top = lua_gettop(L);
    const std::vector<std::string_view> parts = SplitPath(path);
    auto info = std::make_unique<EnumInfo>();
    info->key = key;
    info->name = std::string(parts.back());
    info->path = std::string(path);

    lua_newtable(L);
    const int table = lua_gettop(L);
    lua_newtable(L);
    const int reverse = lua_gettop(L);
    // The closure captures the same table that reverseRef refers to later, so it also finds values
    // that AddEnumValue stores after this point.
    lua_pushvalue(L, reverse);
    lua_pushlstring(L, info->path.data(), info->path.size());
    lua_pushcclosure(L, IntToEnum, 2);
    // Stored before the metatable is attached: after that, lua_setfield with a new name would run
    // EnumNewIndex and raise.
    lua_setfield(L, table, "IntToEnum");
    lua_createtable(L, 0, 2);
    lua_pushlstring(L, info->path.data(), info->path.size());
    lua_pushcclosure(L, EnumIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushlstring(L, info->path.data(), info->path.size());
    lua_pushcclosure(L, EnumNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, table);

    lua_pushvalue(L, table);
    try {
        PlaceTable(L, path);
    } catch (...) {
        // At this point the enumeration has no registry references and no entry in m_enums, so a
        // failed placement leaves it unregistered.
        lua_settop(L, top);
        throw;
    }
    info->tableRef = NewRefTo(L, table);
    info->reverseRef = NewRefTo(L, reverse);
    lua_settop(L, top);
    m_enums.push_back(std::move(info));
    // The vector holds pointers, so this reference stays valid when later enumerations make it
    // grow.
    return *m_enums.back();
}

// Keeps both directions in step. Two names may share a value: after A = 1 and B = 1 both names
// read 1, but the reverse table maps 1 to B, the last one added, while info.values lists both.
void Core::AddEnumValue(EnumInfo& info, std::string_view name, long long value) {
    lua_State* L = m_L;
    PushRef(L, info.tableRef);
    lua_pushnumber(L, static_cast<lua_Number>(value));
    SetField(L, -2, name);
    lua_settop(L, -2);
    PushRef(L, info.reverseRef);
    lua_pushnumber(L, static_cast<lua_Number>(value));
    lua_pushlstring(L, name.data(), name.size());
    lua_rawset(L, -3);
    lua_settop(L, -2);
    info.values.emplace_back(std::string(name), value);
}

const EnumInfo* Core::FindEnum(TypeKey key) const {
    for (const auto& info : m_enums) {
        if (info->key == key) {
            return info.get();
        }
    }
    return nullptr;
}

}  // namespace lua::detail
