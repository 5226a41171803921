// Calls of script functions by name ("Network", "OnSocket"): one small Lua closure per path and
// argument count does the look-up, so a call pushes that closure and its arguments and nothing
// else. The look-up itself runs on every call, in Lua, with its keys already interned.
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lua/core.h"
#include "lua/runtime_internals.h"

namespace lua::detail {

const char kNoSuchFunction = 0;

namespace {

// Wider paths would run out of upvalues (LuaJIT allows 60 a function).
constexpr int kMaxKeys = 48;
// Callers of more arguments take them as a vararg list.
constexpr int kMaxFixedParams = 16;
constexpr int kVarargs = kMaxFixedParams + 1;

// Runs a generated factory chunk with the base library's rawget and type as they were when the
// runtime was installed, so scripts that redefine either change nothing here.
constexpr const char* kCompilerSource = R"lua(
local rawget, type = rawget, type
return function(chunk) return chunk(rawget, type) end
)lua";

// Up to eight bytes from the front and eight from the back of a piece, with its length: cheap,
// and spread enough for names, since every hit is checked against the whole path anyway.
uint64_t PieceHash(std::string_view piece) {
    const char* data = piece.data();
    const size_t size = piece.size();
    uint64_t front = 0;
    uint64_t back = 0;
    if (size >= 8) {
        std::memcpy(&front, data, 8);
        std::memcpy(&back, data + size - 8, 8);
    } else if (size >= 4) {
        uint32_t low = 0;
        uint32_t high = 0;
        std::memcpy(&low, data, 4);
        std::memcpy(&high, data + size - 4, 4);
        front = low;
        back = high;
    } else if (size > 0) {
        front = static_cast<unsigned char>(data[0]) |
                static_cast<uint64_t>(static_cast<unsigned char>(data[size / 2])) << 8 |
                static_cast<uint64_t>(static_cast<unsigned char>(data[size - 1])) << 16;
    }
    return (front * 0x9e3779b97f4a7c15ull) ^ (back * 0xc2b2ae3d27d4eb4full) ^ size;
}

uint64_t HashPath(std::initializer_list<std::string_view> path, int args) {
    uint64_t hash = static_cast<uint64_t>(args);
    for (std::string_view piece : path) {
        hash = (hash ^ PieceHash(piece)) * 0xff51afd7ed558ccdull;
    }
    return hash ^ (hash >> 29);
}

bool SamePath(const std::vector<std::string>& pieces,
              std::initializer_list<std::string_view> path) {
    if (pieces.size() != path.size()) {
        return false;
    }
    auto piece = pieces.begin();
    for (std::string_view part : path) {
        if (piece->size() != part.size() ||
            (!part.empty() && std::memcmp(piece->data(), part.data(), part.size()) != 0)) {
            return false;
        }
        ++piece;
    }
    return true;
}

// The keys of a path: each piece split at its dots, empty keys kept ("a." is "a", "").
std::vector<std::string_view> KeysOf(std::initializer_list<std::string_view> path) {
    std::vector<std::string_view> keys;
    for (std::string_view piece : path) {
        AppendDottedParts(piece, keys);
    }
    return keys;
}

// The source of a factory: function(G, miss, k1, ..., kN) returning the caller.
std::string FactorySource(int keys, int args) {
    std::string params;
    if (args == kVarargs) {
        params = "...";
    } else {
        for (int i = 1; i <= args; ++i) {
            params += (i > 1 ? ", a" : "a") + std::to_string(i);
        }
    }
    std::string source = "local rawget, type = ...\nreturn function(G, miss";
    for (int i = 1; i <= keys; ++i) {
        source += ", k" + std::to_string(i);
    }
    source += ")\n  return function(" + params + ")\n";
    if (keys == 0) {
        source += "    return miss\n";
    } else {
        source += "    local v = rawget(G, k1)\n";
        for (int i = 2; i <= keys; ++i) {
            source += "    if type(v) ~= 'table' then return miss end\n";
            source += "    v = rawget(v, k" + std::to_string(i) + ")\n";
        }
        source += "    if type(v) ~= 'function' then return miss end\n";
        source += "    return v(" + params + ")\n";
    }
    source += "  end\nend\n";
    return source;
}

[[noreturn]] void ThrowPopped(lua_State* L, int top, const char* what) {
    std::string message = std::string(what) + ": " +
                          (lua_isstring(L, -1) ? lua_tostring(L, -1) : "not enough memory");
    lua_settop(L, top);
    throw Error(std::move(message));
}

}  // namespace

void Core::InstallNamedCalls(lua_State* L) {
    if (luaL_loadbuffer(L, kCompilerSource, std::char_traits<char>::length(kCompilerSource),
                        "=binding") != 0 ||
        lua_pcall(L, 0, 1, 0) != 0) {
        ThrowPopped(L, lua_gettop(L) - 1, "the named-call runtime does not load");
    }
    m_callerCompilerRef = NewRef(L);
}

void Core::PushNamedCaller(lua_State* L, std::initializer_list<std::string_view> path, int args) {
    const int form = args > kMaxFixedParams ? kVarargs : args;
    const uint64_t hash = HashPath(path, form);
    const size_t mask = m_namedCallers.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        NamedCaller& slot = m_namedCallers[i];
        if (slot.ref == LUA_NOREF) {
            break;
        }
        if (slot.hash == hash && slot.args == form && SamePath(slot.pieces, path)) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, slot.ref);
            return;
        }
    }
    const int ref = MakeNamedCaller(L, path, form);
    // Linear probing needs empty slots: past three quarters full, start over.
    if (++m_namedCallerCount > m_namedCallers.size() * 3 / 4) {
        for (NamedCaller& slot : m_namedCallers) {
            Unref(slot.ref);
            slot = NamedCaller();
        }
        m_namedCallerCount = 1;
    }
    size_t i = hash & mask;
    while (m_namedCallers[i].ref != LUA_NOREF) {
        i = (i + 1) & mask;
    }
    NamedCaller& slot = m_namedCallers[i];
    slot.hash = hash;
    slot.args = form;
    slot.pieces.assign(path.begin(), path.end());
    slot.ref = ref;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

int Core::MakeNamedCaller(lua_State* L, std::initializer_list<std::string_view> path, int form) {
    const std::vector<std::string_view> keys = KeysOf(path);
    const int count = static_cast<int>(keys.size());
    if (count > kMaxKeys) {
        throw Error("a path of " + std::to_string(count) + " parts is too long to call (at most " +
                    std::to_string(kMaxKeys) + ")");
    }
    const int top = lua_gettop(L);
    if (!lua_checkstack(L, count + 4)) {
        throw Error("Lua stack overflow making a named call");
    }
    PushCallerFactory(L, count, form);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushlightuserdata(L, const_cast<char*>(&kNoSuchFunction));
    for (std::string_view key : keys) {
        lua_pushlstring(L, key.data(), key.size());
    }
    if (lua_pcall(L, count + 2, 1, 0) != 0) {
        ThrowPopped(L, top, "cannot make a named call");
    }
    return NewRef(L);
}

void Core::PushCallerFactory(lua_State* L, int keys, int form) {
    int& ref = m_callerFactories[{keys, form}];
    if (ref != 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        return;
    }
    const int top = lua_gettop(L);
    const std::string source = FactorySource(keys, form);
    PushRef(L, m_callerCompilerRef);
    if (luaL_loadbuffer(L, source.data(), source.size(), "=binding") != 0 ||
        lua_pcall(L, 1, 1, 0) != 0) {
        ThrowPopped(L, top, "cannot make a named call");
    }
    lua_pushvalue(L, -1);
    ref = NewRef(L);
}

}  // namespace lua::detail
