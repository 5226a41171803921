/*
 * Ties a Core to a Lua state and provides the stack, reference and error helpers that bound calls
 * build on. The first request for a state's core creates one, and InstallRuntime stores it in the
 * registry inside a userdata whose finalizer detaches it. Later look-ups find it there, or through
 * the thread's active core when that one is running on the same state. References released on
 * other threads are queued until they can be dropped on the owning one. C++ exceptions become Lua
 * error messages in RunGuarded, while ThrowCallError turns failed Lua calls back into C++
 * exceptions.
 */
#include "lua/core.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "lua/array.h"
#include "lua/runtime_internals.h"
#include "lua/stack.h"

namespace lua::detail {

// A shortcut for CoreOf, which trusts it only while that core's running state equals the state
// asked about.
constinit thread_local Core* t_activeCore = nullptr;

namespace {

// Registry keys: addresses nobody else can produce.
const char kCoreKey = 0;
// Unlike the key above, this is a string. MessageHandler overwrites the entry on each error and
// ThrowCallError reads it.
constexpr const char* kTracebackKey = "tessel.lua.traceback";

// The registry's share in the core: while this userdata exists, the core does too, even if no C++
// code holds it.
struct Sentinel {
    std::shared_ptr<Core> core;
};

int SentinelGc(lua_State* L) {
    auto* sentinel = static_cast<Sentinel*>(lua_touserdata(L, 1));
    // Detaching comes first because C++ code may still share the core after the state is gone, and
    // it must then find a null state. Lua frees the userdata's memory but runs no destructor,
    // hence the explicit call below.
    sentinel->core->Detach();
    sentinel->~Sentinel();
    return 0;
}

// Keeps the message as the error value and files the traceback for ProtectedCall.
int MessageHandler(lua_State* L) {
    // Numbers pass this test as well. Other values are replaced by their __tostring result if that
    // is a real string, otherwise by a note naming their type.
    if (!lua_isstring(L, 1)) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            lua_replace(L, 1);
        } else {
            lua_settop(L, 1);
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
            lua_replace(L, 1);
        }
    }
    lua_settop(L, 1);
    // Level 1 leaves this handler itself out of the traceback.
    luaL_traceback(L, L, nullptr, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kTracebackKey);
    return 1;
}

// Member look-up of objects and class tables. Methods sit in the class table, so a method call
// is two table reads that LuaJIT compiles; properties go through their accessor closures.
constexpr const char* kFactorySource = R"lua(
local rawget, rawset, error, format, tostring = rawget, rawset, error, string.format, tostring

local function instance(methods, getters, setters, name)
  local function index(self, key)
    local method = rawget(methods, key)
    if method ~= nil then return method end
    local get = getters[key]
    if get ~= nil then
      local value = get(self)
      return value
    end
    return nil
  end
  local function newindex(self, key, value)
    local set = setters[key]
    if set ~= nil then
      set(self, value)
      return
    end
    if getters[key] ~= nil then
      error(format("%s.%s is read-only", name, tostring(key)), 2)
    end
    error(format("%s has no field or property '%s' to set", name, tostring(key)), 2)
  end
  return index, newindex
end

local function static(getters, setters, name)
  local function index(_, key)
    local get = getters[key]
    if get ~= nil then
      local value = get()
      return value
    end
    return nil
  end
  local function newindex(t, key, value)
    local set = setters[key]
    if set ~= nil then
      set(value)
      return
    end
    if getters[key] ~= nil then
      error(format("%s.%s is read-only", name, tostring(key)), 2)
    end
    rawset(t, key, value)
  end
  return index, newindex
end

return instance, static
)lua";

}  // namespace

const CastChain kNoCasts;

std::string Demangle(const char* name) {
    int status = 0;
    // The returned text is allocated with malloc, so it is copied and then freed; free accepts the
    // null returned on failure, in which case the mangled name is used.
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && text ? text : name;
    std::free(text);
    return result;
}

// Pushes "<where><prefix>: <text>" for an error raised at `level`.
void PushFailure(lua_State* L, int level, std::string_view prefix, std::string_view text) {
    // Pushes a position such as "a.lua:3: ", or an empty string if none is known, so the
    // concatenation below always has two strings. With prefix "p" and text "t" the result is
    // "a.lua:3: p: t".
    luaL_where(L, level);
    std::string message(prefix);
    if (!message.empty()) {
        message += ": ";
    }
    message += text;
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
}

// Runs `body` with C++ exceptions turned into a message on the stack (returns kFailed). The
// caller raises it once this frame, and every C++ object in it, is gone.
int RunGuarded(lua_State* L, int (*body)(lua_State*), int level) {
    try {
        return body(L);
    } catch (const ArgError& error) {
        PushFailure(L, level, "", error.Message());
    } catch (const Error& error) {
        // An error with a traceback has already passed through a Lua call, as in ThrowCallError,
        // so its message goes out unchanged instead of gaining a second position.
        if (error.Traceback().empty()) {
            PushFailure(L, level, "", error.Message());
        } else {
            lua_pushlstring(L, error.Message().data(), error.Message().size());
        }
    } catch (const std::exception& error) {
        PushFailure(L, level, "", error.what());
    } catch (...) {
        if (!std::current_exception()) {
            throw;  // a Lua error unwinding through us: it belongs to Lua
        }
        PushFailure(L, level, "", "unknown C++ exception");
    }
    return kFailed;
}

// Expects the value on top and pops it. The raw write matters for class tables, whose __newindex
// would otherwise send the key to a static setter.
void SetField(lua_State* L, int table, std::string_view key) {
    lua_pushlstring(L, key.data(), key.size());
    lua_insert(L, -2);
    // The pushed key shifts relative indices by one: a table at -2 is now at -3. Pseudo-indices
    // are negative too and would be shifted wrongly, so the table must be a real stack slot.
    lua_rawset(L, table < 0 ? table - 1 : table);
}

// Pops the value on top; NewRefTo references a copy instead and leaves the stack as it was.
int NewRef(lua_State* L) {
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

int NewRefTo(lua_State* L, int index) {
    lua_pushvalue(L, index);
    return NewRef(L);
}

void PushRef(lua_State* L, int ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and an empty path gives one empty part. The
// views point into path, so its text must outlive them.
void AppendDottedParts(std::string_view path, std::vector<std::string_view>& parts) {
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        parts.push_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
}

// A returned list has at least one part and no empty one, so callers may use back() without
// checking.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    AppendDottedParts(path, parts);
    for (std::string_view part : parts) {
        if (part.empty()) {
            throw Error("invalid name '" + std::string(path) + "'");
        }
    }
    return parts;
}

// --- core ---------------------------------------------------------------------------------

Core::Core(lua_State* L, bool owned) : m_L(L), m_owned(owned), m_thread(ThreadMarker()) {}

Core::~Core() = default;

// Takes the lock because Unref on another thread tests m_L under it before queueing. Queued
// references are simply dropped, as the registry they index goes away with the state.
void Core::Detach() {
    std::lock_guard lock(m_pendingMutex);
    m_L = nullptr;
    m_running = nullptr;
    m_pendingUnrefs.clear();
}

void Core::Unref(int ref) {
    if (ref == LUA_NOREF || ref == LUA_REFNIL) {
        return;
    }
    // Another thread must not touch the Lua state, so the reference is queued and the flag raised.
    // After Detach nothing is queued, since there is no registry left to release from.
    if (!OnOwnerThread()) {
        std::lock_guard lock(m_pendingMutex);
        if (m_L) {
            m_pendingUnrefs.push_back(ref);
            m_hasPending.store(true, std::memory_order_release);
        }
        return;
    }
    if (m_L) {
        luaL_unref(m_L, LUA_REGISTRYINDEX, ref);
    }
}

void Core::DrainPendingUnrefs() {
    std::vector<int> refs;
    {
        // Swapping the list out keeps the lock short and the Lua calls outside it. The flag is
        // cleared under the same lock, so a reference queued afterwards raises it again.
        std::lock_guard lock(m_pendingMutex);
        refs.swap(m_pendingUnrefs);
        m_hasPending.store(false, std::memory_order_relaxed);
    }
    if (m_L) {
        for (int ref : refs) {
            luaL_unref(m_L, LUA_REGISTRYINDEX, ref);
        }
    }
}

// Expects the error value on top and the message handler at index handler. Both texts are copied
// into C++ strings before the stack is cut, because Lua may collect the originals afterwards.
void Core::ThrowCallError(lua_State* L, int handler, int status) {
    std::string message;
    // Lua does not run the message handler for memory errors, so a fixed text is used and no
    // traceback is looked up.
    if (status == LUA_ERRMEM) {
        message = "not enough memory";
    } else if (const char* text = lua_tostring(L, -1)) {
        message = text;
    } else {
        message = "(error object is not a string)";
    }
    std::string traceback;
    // For any other status the registry may still hold the traceback of an earlier, unrelated
    // error.
    if (status == LUA_ERRRUN) {
        lua_getfield(L, LUA_REGISTRYINDEX, kTracebackKey);
        if (const char* text = lua_tostring(L, -1)) {
            traceback = text;
        }
    }
    // Removes the handler along with everything above it.
    lua_settop(L, handler - 1);
    throw Error(std::move(message), std::move(traceback));
}

void Core::InstallRuntime(const std::shared_ptr<Core>& self) {
    lua_State* L = m_L;
    const int top = lua_gettop(L);

    // The key goes first so that the userdata and its metatable can be finished on top of it
    // before the raw store.
    lua_pushlightuserdata(L, const_cast<char*>(&kCoreKey));
    new (lua_newuserdata(L, sizeof(Sentinel))) Sentinel{self};
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, SentinelGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    lua_createtable(L, 0, 1);
    // Weak values: an entry in this table does not keep its object alive.
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    m_cacheRef = NewRef(L);

    lua_pushcfunction(L, MessageHandler);
    m_handlerRef = NewRef(L);
    // One function object is shared by all classes. Lua 5.1 calls __eq only if both operands have
    // the same metamethod, so separate closures would stop objects of different classes from being
    // compared.
    lua_pushcfunction(L, ObjectEquals);
    m_equalsRef = NewRef(L);

    // The member look-up runs on the base library's fast functions.
    lua_getfield(L, LUA_GLOBALSINDEX, "rawget");
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    // A state without the base or string library gets both, because the factory source reads its
    // functions from the globals when it is loaded.
    const bool haveLibraries = lua_isfunction(L, -2) && lua_istable(L, -1);
    lua_settop(L, top);
    if (!haveLibraries) {
        lua_pushcfunction(L, luaopen_base);
        lua_call(L, 0, 0);
        lua_pushcfunction(L, luaopen_string);
        lua_call(L, 0, 0);
        lua_settop(L, top);
    }
    // Loading and running both leave either the results or an error message on top, so one branch
    // handles both failures.
    if (luaL_loadbuffer(L, kFactorySource, std::char_traits<char>::length(kFactorySource),
                        "=binding") != 0 ||
        lua_pcall(L, 0, 2, 0) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_settop(L, top);
        throw Error("the binding runtime does not load: " + message);
    }
    // The chunk returns instance and then static, so static is on top and has to be referenced
    // first.
    m_staticFactoryRef = NewRef(L);
    m_instanceFactoryRef = NewRef(L);
    InstallNamedCalls(L);

    // Arrays: one metatable for every element type.
    auto arrays = std::make_unique<ClassInfo>();
    // The array entry is put into m_classes by hand and skips OpenClass. It has no path, and it is
    // absent from m_byType and m_classOrder, so look-ups by C++ type do not find it.
    arrays->core = this;
    arrays->key = KeyOf<ArrayBase>();
    arrays->type = typeid(ArrayBase);
    arrays->name = "Array";
    arrays->polymorphic = true;
    PushArrayMetatable(L);
    m_arrayMetatableRef = NewRef(L);
    arrays->metatableRef = m_arrayMetatableRef;
    m_classes[arrays->key] = std::move(arrays);

    lua_pushcfunction(L, IsNilFunction);
    lua_setfield(L, LUA_GLOBALSINDEX, "IsNil");

    lua_settop(L, top);
}

// Stores the value on top of the stack under a dotted global path and pops it. For "a.b.C" it
// walks from the globals through a and b, then sets C there, replacing what was under that name.
// On an error the value stays on the stack, so the caller has to clean up.
void Core::PlaceTable(lua_State* L, std::string_view path) {
    const std::vector<std::string_view> parts = SplitPath(path);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::string prefix;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (i) {
            prefix += '.';
        }
        prefix.append(parts[i]);
        lua_pushlstring(L, parts[i].data(), parts[i].size());
        // Raw access keeps a metatable on the globals or on a parent table from interfering.
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_settop(L, -2);
            lua_newtable(L);
            // SetField consumes this copy; the other one stays as the parent for the next round.
            lua_pushvalue(L, -1);
            SetField(L, -3, parts[i]);
            // A namespace can be created twice if a script removed its table in between, but its
            // name is listed once.
            if (std::find(m_namespaces.begin(), m_namespaces.end(), prefix) == m_namespaces.end()) {
                m_namespaces.push_back(prefix);
            }
        } else if (!lua_istable(L, -1)) {
            lua_settop(L, -3);
            throw Error("cannot place " + std::string(path) + ": " + prefix + " is not a table");
        }
        // Drops the old parent, so each round ends with just the value and the current table.
        lua_remove(L, -2);
    }
    // stack: value, parent
    lua_pushvalue(L, -2);
    SetField(L, -2, parts.back());
    lua_settop(L, -3);
}

// --- access from lua_State ----------------------------------------------------------------

std::shared_ptr<Core> SharedCoreOf(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kCoreKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (auto* sentinel = static_cast<Sentinel*>(lua_touserdata(L, -1))) {
        lua_settop(L, -2);
        return sentinel->core;
    }
    lua_settop(L, -2);
    // The core keeps the state pointer it is installed with. A coroutine can be collected while
    // the rest of the state lives on, so only the main thread is accepted.
    const bool isMain = lua_pushthread(L) == 1;
    lua_settop(L, -2);
    if (!isMain) {
        throw Error("the binding runtime must be installed from the main thread");
    }
    return Core::Attach(L, false);
}

std::shared_ptr<Core> Core::Attach(lua_State* L, bool owned) {
    auto core = std::make_shared<Core>(L, owned);
    // The core must already be owned by a shared_ptr here, because the registry's userdata takes
    // its own share of it.
    core->InstallRuntime(core);
    return core;
}

Core& CoreOf(lua_State* L) {
    // A coroutine has a different lua_State pointer, so unless that pointer is the running one the
    // registry is asked instead.
    if (t_activeCore && t_activeCore->Running() == L) {
        return *t_activeCore;
    }
    lua_pushlightuserdata(L, const_cast<char*>(&kCoreKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (auto* sentinel = static_cast<Sentinel*>(lua_touserdata(L, -1))) {
        lua_settop(L, -2);
        return *sentinel->core;
    }
    lua_settop(L, -2);
    // The temporary shared_ptr ends here, but the registry's share keeps the core alive for the
    // returned reference.
    return *SharedCoreOf(L);
}

// --- bound calls ----------------------------------------------------------------------------

// --- messages -------------------------------------------------------------------------------

std::string TypeNameAt(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TNONE) {
        return "no value";
    }
    // Boxed objects are named by class, with "destroyed " in front when the object is gone, so a
    // message can read "X expected, got destroyed X".
    if (const Box* box = BoxAt(L, index)) {
        return IsAlive(*box) ? box->cls->name : "destroyed " + box->cls->name;
    }
    return luaL_typename(L, index);
}

std::string ClassLabel(const Core& core, TypeKey key) {
    const ClassInfo* cls = core.FindClass(key);
    return cls ? cls->name : "object";
}

std::string ClassNameOf(const Core& core, TypeKey key, std::string_view fallback) {
    const ClassInfo* cls = core.FindClass(key);
    if (!cls) {
        return std::string(fallback);
    }
    // The array entry has an empty path, so its plain name is used.
    return cls->path.empty() ? cls->name : cls->path;
}

void ThrowType(lua_State* L, int index, std::string_view expected) {
    throw ArgError(index, std::string(expected) + " expected, got " + TypeNameAt(L, index));
}

void ThrowRange(int index, double value, std::string_view type) {
    char text[32];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices. to_chars
    // writes no terminator; result.ptr marks the end.
    const auto result = std::to_chars(text, text + sizeof text, value);
    throw ArgError(index, "number " + std::string(text, result.ptr) + " is out of range for " +
                              std::string(type));
}

void ThrowDestroyed(lua_State* L, int index, TypeKey key) {
    const std::string name = ClassLabel(CoreOf(L), key);
    throw ArgError(index, name + " expected, got " + TypeNameAt(L, index));
}

// Accepts numbers too, and lua_tolstring then turns the stack slot itself into a string. The view
// points into Lua's memory and holds while that string stays on the stack; the explicit length
// preserves embedded zeros.
std::string_view CheckedString(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        ThrowType(L, index, "string");
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return {text, length};
}

int ScoreString(lua_State* L, int index) {
    const int type = lua_type(L, index);
    // Accepts the same types as CheckedString but ranks a real string above a number that would
    // have to be converted; -1 means no match.
    return type == LUA_TSTRING ? 3 : type == LUA_TNUMBER ? 1 : -1;
}

int AbsoluteIndex(lua_State* L, int index) {
    // With five values on the stack, -1 becomes 5 and -5 becomes 1. Positive indices and
    // pseudo-indices, from LUA_REGISTRYINDEX downwards, are returned unchanged.
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Puts the element number in front of the original message and reports the array's own argument
// index. Nested arrays therefore read like "element 2: element 1: ...".
void ThrowElement(int index, size_t element, const ArgError& error) {
    throw ArgError(index, "element " + std::to_string(element) + ": " + error.Message());
}

}  // namespace lua::detail
