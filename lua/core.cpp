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
#include "lua/stack.h"

namespace lua::detail {

constinit thread_local Core* t_activeCore = nullptr;

namespace {

// Registry keys: addresses nobody else can produce.
const char kCoreKey = 0;
constexpr const char* kTracebackKey = "tessel.lua.traceback";

const CastChain kNoCasts;

struct Sentinel {
    std::shared_ptr<Core> core;
};

std::string Demangle(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && text ? text : name;
    std::free(text);
    return result;
}

// Pushes "<where><prefix>: <text>" for an error raised at `level`.
void PushFailure(lua_State* L, int level, std::string_view prefix, std::string_view text) {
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

template <int (*Body)(lua_State*)>
int Guarded(lua_State* L) {
    const int results = RunGuarded(L, Body, 1);
    if (results < 0) {
        return lua_error(L);
    }
    return results;
}

int SentinelGc(lua_State* L) {
    auto* sentinel = static_cast<Sentinel*>(lua_touserdata(L, 1));
    sentinel->core->Detach();
    sentinel->~Sentinel();
    return 0;
}

// Keeps the message as the error value and files the traceback for ProtectedCall.
int MessageHandler(lua_State* L) {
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
    luaL_traceback(L, L, nullptr, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kTracebackKey);
    return 1;
}

// Only the box itself is read: during lua_close the core may already be gone.
int ObjectGc(lua_State* L) {
    Box* box = BoxAt(L, 1);
    if (!box) {
        return 0;
    }
    if (box->kind == BoxKind::Engine) {
        static_cast<EngineBox*>(box)->~EngineBox();
    } else {
        static_cast<SharedBox*>(box)->~SharedBox();
    }
    // A finalizer may still reach the userdata: it no longer counts as an object.
    box->mark = 0;
    return 0;
}

bool SameObject(const Box& a, const Box& b) {
    if (a.kind != b.kind) {
        return false;
    }
    if (a.kind == BoxKind::Engine) {
        return static_cast<const EngineBox&>(a).ref.Get() ==
               static_cast<const EngineBox&>(b).ref.Get();
    }
    const auto& x = static_cast<const SharedBox&>(a).owner;
    const auto& y = static_cast<const SharedBox&>(b).owner;
    return !x.owner_before(y) && !y.owner_before(x);
}

// __eq of every class and the Equals method: a destroyed engine object equals nil and every
// other destroyed object, as it does for the engine.
int ObjectEquals(lua_State* L) {
    Box* a = BoxAt(L, 1);
    bool equal = false;
    if (!a) {
        equal = lua_rawequal(L, 1, 2) != 0;
    } else if (lua_type(L, 2) <= LUA_TNIL) {
        equal = !IsAlive(*a);
    } else if (Box* b = BoxAt(L, 2)) {
        const bool aliveA = IsAlive(*a);
        const bool aliveB = IsAlive(*b);
        equal = aliveA && aliveB ? SameObject(*a, *b) : aliveA == aliveB;
    }
    lua_pushboolean(L, equal);
    return 1;
}

int IsNilFunction(lua_State* L) {
    bool isNil = lua_type(L, 1) <= LUA_TNIL;
    if (!isNil) {
        if (Box* box = BoxAt(L, 1)) {
            isNil = !IsAlive(*box);
        }
    }
    lua_pushboolean(L, isNil);
    return 1;
}

int ObjectToString(lua_State* L) {
    Box* box = BoxAt(L, 1);
    if (!box) {
        lua_pushstring(L, luaL_typename(L, 1));
        return 1;
    }
    if (box->kind == BoxKind::Engine) {
        if (auto* object = static_cast<EngineBox*>(box)->ref.Get()) {
            lua_pushfstring(L, "%s (%s)", object->Name().c_str(), box->cls->name.c_str());
        } else {
            lua_pushfstring(L, "destroyed %s", box->cls->name.c_str());
        }
    } else {
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->ptr);
    }
    return 1;
}

ArrayBase& ArrayAt(lua_State* L, int index) {
    return *static_cast<ArrayBase*>(FindObject(L, index, KeyOf<ArrayBase>(), false).ptr);
}

size_t ElementIndex(lua_State* L, const ArrayBase& array, int index) {
    const double number = lua_tonumber(L, index);
    const auto length = static_cast<double>(array.Length());
    if (!(number >= 0 && number < length && std::trunc(number) == number)) {
        throw std::out_of_range("index " + std::string(lua_tostring(L, index)) +
                                " is outside the array (Length " + std::to_string(array.Length()) +
                                ")");
    }
    return static_cast<size_t>(number);
}

int ArrayIndexBody(lua_State* L) {
    const ArrayBase& array = ArrayAt(L, 1);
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

void SetField(lua_State* L, int table, std::string_view key) {
    lua_pushlstring(L, key.data(), key.size());
    lua_insert(L, -2);
    lua_rawset(L, table < 0 ? table - 1 : table);
}

int NewRef(lua_State* L) {
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushRef(lua_State* L, int ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

const Overload& Select(lua_State* L, const Binding& binding) {
    const int top = lua_gettop(L);
    const Overload* best = nullptr;
    int bestScore = -1;
    for (const Overload& overload : *binding.overloads) {
        const int first = binding.base + (overload.method ? 1 : 0);
        const int score = overload.score(L, first, top - first + 1);
        if (score > bestScore) {
            best = &overload;
            bestScore = score;
        }
    }
    if (best) {
        return *best;
    }
    std::string given;
    for (int i = binding.base; i <= top; ++i) {
        given += (i > binding.base ? ", " : "") + TypeNameAt(L, i);
    }
    std::string candidates;
    for (const Overload& overload : *binding.overloads) {
        std::string signature;
        for (DescribeFn param : overload.paramTypes) {
            signature += (signature.empty() ? "" : ", ") + param(*binding.core);
        }
        candidates += (candidates.empty() ? "(" : "; (") + signature + ")";
    }
    throw std::runtime_error("no overload takes (" + given + "); candidates: " + candidates);
}

// Property accessors run under the index metamethods, so their errors name the script's line
// one level further up.
int ErrorLevel(const Binding& binding) {
    return binding.access == Access::Call ? 1 : 2;
}

int RunBinding(lua_State* L, const Binding& binding, int& badArgument) {
    ActiveScope scope(binding.core, L);
    try {
        const std::vector<Overload>& overloads = *binding.overloads;
        const Overload& chosen = overloads.size() == 1 ? overloads.front() : Select(L, binding);
        return chosen.invoke(L, binding, chosen);
    } catch (...) {
        return CaughtFailure(L, binding, badArgument);
    }
}

}  // namespace

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        parts.push_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    for (std::string_view part : parts) {
        if (part.empty()) {
            throw Error("invalid name '" + std::string(path) + "'");
        }
    }
    return parts;
}

// --- core ---------------------------------------------------------------------------------

const CastChain* ClassInfo::CastsTo(const ClassInfo* ancestor) const {
    for (const Ancestor& entry : ancestors) {
        if (entry.cls == ancestor) {
            return &entry.casts;
        }
    }
    return nullptr;
}

Core::Core(lua_State* L, bool owned) : m_L(L), m_owned(owned), m_thread(ThreadMarker()) {}

Core::~Core() = default;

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

void Core::ThrowCallError(lua_State* L, int handler, int status) {
    std::string message;
    if (status == LUA_ERRMEM) {
        message = "not enough memory";
    } else if (const char* text = lua_tostring(L, -1)) {
        message = text;
    } else {
        message = "(error object is not a string)";
    }
    std::string traceback;
    if (status == LUA_ERRRUN) {
        lua_getfield(L, LUA_REGISTRYINDEX, kTracebackKey);
        if (const char* text = lua_tostring(L, -1)) {
            traceback = text;
        }
    }
    lua_settop(L, handler - 1);
    throw Error(std::move(message), std::move(traceback));
}

void Core::InstallRuntime(const std::shared_ptr<Core>& self) {
    lua_State* L = m_L;
    const int top = lua_gettop(L);

    lua_pushlightuserdata(L, const_cast<char*>(&kCoreKey));
    new (lua_newuserdata(L, sizeof(Sentinel))) Sentinel{self};
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, SentinelGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    m_cacheRef = NewRef(L);

    lua_pushcfunction(L, MessageHandler);
    m_handlerRef = NewRef(L);
    lua_pushcfunction(L, ObjectEquals);
    m_equalsRef = NewRef(L);

    // The member look-up runs on the base library's fast functions.
    lua_getfield(L, LUA_GLOBALSINDEX, "rawget");
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    const bool haveLibraries = lua_isfunction(L, -2) && lua_istable(L, -1);
    lua_settop(L, top);
    if (!haveLibraries) {
        lua_pushcfunction(L, luaopen_base);
        lua_call(L, 0, 0);
        lua_pushcfunction(L, luaopen_string);
        lua_call(L, 0, 0);
        lua_settop(L, top);
    }
    if (luaL_loadbuffer(L, kFactorySource, std::char_traits<char>::length(kFactorySource),
                        "=binding") != 0 ||
        lua_pcall(L, 0, 2, 0) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_settop(L, top);
        throw Error("the binding runtime does not load: " + message);
    }
    m_staticFactoryRef = NewRef(L);
    m_instanceFactoryRef = NewRef(L);

    // Arrays: one metatable for every element type.
    auto arrays = std::make_unique<ClassInfo>();
    arrays->core = this;
    arrays->key = KeyOf<ArrayBase>();
    arrays->type = typeid(ArrayBase);
    arrays->name = "Array";
    arrays->polymorphic = true;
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
    lua_pushliteral(L, "Array");
    lua_setfield(L, -2, "__metatable");
    m_arrayMetatableRef = NewRef(L);
    arrays->metatableRef = m_arrayMetatableRef;
    m_classes[arrays->key] = std::move(arrays);

    lua_pushcfunction(L, IsNilFunction);
    lua_setfield(L, LUA_GLOBALSINDEX, "IsNil");

    lua_settop(L, top);
}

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
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_settop(L, -2);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            SetField(L, -3, parts[i]);
            if (std::find(m_namespaces.begin(), m_namespaces.end(), prefix) == m_namespaces.end()) {
                m_namespaces.push_back(prefix);
            }
        } else if (!lua_istable(L, -1)) {
            lua_settop(L, -3);
            throw Error("cannot place " + std::string(path) + ": " + prefix + " is not a table");
        }
        lua_remove(L, -2);
    }
    // stack: value, parent
    lua_pushvalue(L, -2);
    SetField(L, -2, parts.back());
    lua_settop(L, -3);
}

ClassInfo& Core::OpenClass(const ClassTraits& traits, std::string_view path) {
    if (auto it = m_classes.find(traits.key); it != m_classes.end()) {
        if (it->second->path != path) {
            throw Error("the class " + it->second->path + " is registered again as " +
                        std::string(path));
        }
        return *it->second;
    }
    lua_State* L = m_L;
    const int top = lua_gettop(L);
    const std::vector<std::string_view> parts = SplitPath(path);

    auto info = std::make_unique<ClassInfo>();
    ClassInfo& cls = *info;
    cls.core = this;
    cls.key = traits.key;
    cls.type = *traits.type;
    cls.name = std::string(parts.back());
    cls.path = std::string(path);
    cls.engineObject = traits.engineObject;
    cls.polymorphic = traits.polymorphic;
    cls.fromObject = traits.fromObject;
    cls.dynamicType = traits.dynamicType;
    cls.completeObject = traits.completeObject;

    lua_newtable(L);  // class table: methods, static functions, constructors
    const int table = lua_gettop(L);
    PushRef(L, m_equalsRef);
    lua_setfield(L, table, "Equals");
    lua_newtable(L);
    const int getters = lua_gettop(L);
    lua_newtable(L);
    const int setters = lua_gettop(L);
    lua_newtable(L);
    const int staticGetters = lua_gettop(L);
    lua_newtable(L);
    const int staticSetters = lua_gettop(L);

    // The class table's own metatable: static properties and the constructor call.
    lua_createtable(L, 0, 3);
    const int staticMeta = lua_gettop(L);
    PushRef(L, m_staticFactoryRef);
    lua_pushvalue(L, staticGetters);
    lua_pushvalue(L, staticSetters);
    lua_pushlstring(L, cls.name.data(), cls.name.size());
    lua_call(L, 3, 2);
    lua_setfield(L, staticMeta, "__newindex");
    lua_setfield(L, staticMeta, "__index");
    lua_pushvalue(L, staticMeta);
    lua_setmetatable(L, table);

    // The objects' metatable.
    lua_createtable(L, 0, 6);
    const int meta = lua_gettop(L);
    lua_pushvalue(L, table);
    lua_setfield(L, meta, "__index");
    PushRef(L, m_instanceFactoryRef);
    lua_pushvalue(L, table);
    lua_pushvalue(L, getters);
    lua_pushvalue(L, setters);
    lua_pushlstring(L, cls.name.data(), cls.name.size());
    lua_call(L, 4, 2);
    lua_setfield(L, meta, "__newindex");
    lua_settop(L, -2);
    lua_pushcfunction(L, ObjectGc);
    lua_setfield(L, meta, "__gc");
    PushRef(L, m_equalsRef);
    lua_setfield(L, meta, "__eq");
    lua_pushcfunction(L, Guarded<ObjectToString>);
    lua_setfield(L, meta, "__tostring");
    lua_pushvalue(L, table);
    lua_setfield(L, meta, "__metatable");

    lua_pushvalue(L, table);
    try {
        PlaceTable(L, path);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }

    lua_pushvalue(L, meta);
    cls.metatableRef = NewRef(L);
    lua_pushvalue(L, table);
    cls.tableRef = NewRef(L);
    lua_pushvalue(L, getters);
    cls.gettersRef = NewRef(L);
    lua_pushvalue(L, setters);
    cls.settersRef = NewRef(L);
    lua_pushvalue(L, staticGetters);
    cls.staticGettersRef = NewRef(L);
    lua_pushvalue(L, staticSetters);
    cls.staticSettersRef = NewRef(L);
    lua_settop(L, top);

    m_byType[cls.type] = &cls;
    m_classOrder.push_back(&cls);
    m_engineClassCache.clear();
    m_classes[cls.key] = std::move(info);
    return cls;
}

void Core::SetBase(ClassInfo& cls, TypeKey baseKey, CastFn toBase, CastFn fromBase) {
    auto it = m_classes.find(baseKey);
    if (it == m_classes.end() || it->second->key == KeyOf<ArrayBase>()) {
        throw Error("the base class of " + cls.path + " must be registered before it");
    }
    ClassInfo& base = *it->second;
    if (cls.base == &base) {
        return;
    }
    if (cls.base) {
        throw Error(cls.path + " already has the base class " + cls.base->path);
    }
    if (!cls.derived.empty()) {
        throw Error("the base class of " + cls.path + " must be set before classes derive from it");
    }
    cls.base = &base;
    cls.fromBase = fromBase;
    cls.ancestors.push_back({&base, {toBase}});
    for (const Ancestor& ancestor : base.ancestors) {
        CastChain casts{toBase};
        casts.insert(casts.end(), ancestor.casts.begin(), ancestor.casts.end());
        cls.ancestors.push_back({ancestor.cls, std::move(casts)});
    }
    base.derived.push_back(&cls);
    m_engineClassCache.clear();

    for (const auto& [name, slot] : base.members) {
        if (slot.def->kind == MemberKind::Constructor) {
            continue;
        }
        auto own = cls.members.find(name);
        if (own != cls.members.end() && own->second.own) {
            continue;
        }
        cls.members[name] = MemberSlot{slot.def, false};
        InstallMember(cls, cls.members[name]);
    }
}

namespace {
std::shared_ptr<MemberDef> NewDef(std::string_view name, MemberKind kind, const ClassInfo& owner) {
    auto def = std::make_shared<MemberDef>();
    def->name = std::string(name);
    def->kind = kind;
    def->owner = &owner;
    return def;
}
bool IsFunctionKind(MemberKind kind) {
    return kind == MemberKind::Method || kind == MemberKind::StaticFunction;
}
const char* KindName(MemberKind kind) {
    switch (kind) {
        case MemberKind::Method:
        case MemberKind::StaticFunction:
            return "a function";
        case MemberKind::Constructor:
            return "a constructor";
        default:
            return "a property";
    }
}
}  // namespace

void Core::AddOverload(ClassInfo& cls, std::string_view name, MemberKind kind, Overload overload) {
    auto it = cls.members.find(name);
    if (it != cls.members.end() && it->second.own) {
        MemberDef& def = *it->second.def;
        const bool compatible =
            def.kind == kind || (IsFunctionKind(def.kind) && IsFunctionKind(kind));
        if (!compatible) {
            throw Error(cls.name + "." + std::string(name) + " is already " + KindName(def.kind));
        }
        // The installed closures read the overload list when called; a member that had one
        // overload was installed with that overload's own closure, which now has to choose.
        def.overloads.push_back(std::move(overload));
        if (def.overloads.size() == 2) {
            InstallMember(cls, it->second);
            if (kind != MemberKind::Constructor) {
                Propagate(cls, std::string(name));
            }
        }
        return;
    }
    auto def = NewDef(name, kind, cls);
    def->overloads.push_back(std::move(overload));
    MemberSlot& slot = cls.members[std::string(name)];
    slot = MemberSlot{def, true};
    if (std::find(cls.ownOrder.begin(), cls.ownOrder.end(), name) == cls.ownOrder.end()) {
        cls.ownOrder.emplace_back(name);
    }
    InstallMember(cls, slot);
    if (kind != MemberKind::Constructor) {
        Propagate(cls, std::string(name));
    }
}

void Core::AddProperty(ClassInfo& cls, std::string_view name, bool isStatic, DescribeFn type,
                       std::vector<Overload> getter, std::vector<Overload> setter) {
    auto it = cls.members.find(name);
    if (it != cls.members.end() && it->second.own) {
        const MemberKind kind = it->second.def->kind;
        if (kind != MemberKind::Property && kind != MemberKind::StaticProperty) {
            throw Error(cls.name + "." + std::string(name) + " is already " + KindName(kind));
        }
    }
    auto def = NewDef(name, isStatic ? MemberKind::StaticProperty : MemberKind::Property, cls);
    def->getter = std::move(getter);
    def->setter = std::move(setter);
    def->valueType = type;
    MemberSlot& slot = cls.members[std::string(name)];
    slot = MemberSlot{def, true};
    if (std::find(cls.ownOrder.begin(), cls.ownOrder.end(), name) == cls.ownOrder.end()) {
        cls.ownOrder.emplace_back(name);
    }
    InstallMember(cls, slot);
    Propagate(cls, std::string(name));
}

void Core::Propagate(ClassInfo& cls, const std::string& name) {
    const MemberSlot& source = cls.members.at(name);
    for (ClassInfo* derived : cls.derived) {
        auto it = derived->members.find(name);
        if (it != derived->members.end() && it->second.own) {
            continue;
        }
        MemberSlot& slot = derived->members[name];
        slot = MemberSlot{source.def, false};
        InstallMember(*derived, slot);
        Propagate(*derived, name);
    }
}

Binding& Core::NewBinding(ClassInfo& cls, const std::shared_ptr<MemberDef>& def,
                          const std::vector<Overload>& overloads, Access access, int base) {
    auto binding = std::make_unique<Binding>();
    binding->core = this;
    binding->cls = &cls;
    if (def->owner != &cls) {
        const CastChain* casts = cls.CastsTo(def->owner);
        if (!casts) {
            throw Error("internal: " + cls.name + " does not derive from " + def->owner->name);
        }
        binding->selfCast = *casts;
    }
    binding->def = def;
    binding->overloads = &overloads;
    binding->access = access;
    binding->base = base;
    binding->name = cls.name + "." + def->name;
    cls.bindings.push_back(std::move(binding));
    return *cls.bindings.back();
}

void Core::PushBinding(lua_State* L, Binding& binding) {
    lua_pushlightuserdata(L, &binding);
    const std::vector<Overload>& overloads = *binding.overloads;
    const bool alone = overloads.size() == 1 && overloads.front().dispatchAlone;
    lua_pushcclosure(L, alone ? overloads.front().dispatchAlone : Dispatch, 1);
}

void Core::UseIndexFunction(ClassInfo& cls) {
    if (cls.indexIsFunction) {
        return;
    }
    lua_State* L = m_L;
    PushRef(L, cls.metatableRef);
    PushRef(L, m_instanceFactoryRef);
    PushRef(L, cls.tableRef);
    PushRef(L, cls.gettersRef);
    PushRef(L, cls.settersRef);
    lua_pushlstring(L, cls.name.data(), cls.name.size());
    lua_call(L, 4, 2);
    lua_settop(L, -2);
    lua_setfield(L, -2, "__index");
    lua_settop(L, -2);
    cls.indexIsFunction = true;
}

void Core::InstallMember(ClassInfo& cls, const MemberSlot& slot) {
    lua_State* L = m_L;
    const int top = lua_gettop(L);
    const std::shared_ptr<MemberDef>& def = slot.def;
    switch (def->kind) {
        case MemberKind::Method:
        case MemberKind::StaticFunction:
            PushRef(L, cls.tableRef);
            PushBinding(L, NewBinding(cls, def, def->overloads, Access::Call, 1));
            SetField(L, -2, def->name);
            break;
        case MemberKind::Constructor:
            PushRef(L, cls.tableRef);
            PushBinding(L, NewBinding(cls, def, def->overloads, Access::Call, 1));
            SetField(L, -2, def->name);
            lua_getmetatable(L, -1);
            PushBinding(L, NewBinding(cls, def, def->overloads, Access::Call, 2));
            lua_setfield(L, -2, "__call");
            break;
        case MemberKind::Property:
        case MemberKind::StaticProperty: {
            const bool isStatic = def->kind == MemberKind::StaticProperty;
            PushRef(L, isStatic ? cls.staticGettersRef : cls.gettersRef);
            PushBinding(L, NewBinding(cls, def, def->getter, Access::Get, 1));
            SetField(L, -2, def->name);
            PushRef(L, isStatic ? cls.staticSettersRef : cls.settersRef);
            if (def->setter.empty()) {
                lua_pushnil(L);
            } else {
                PushBinding(L, NewBinding(cls, def, def->setter, Access::Set, 1));
            }
            SetField(L, -2, def->name);
            if (!isStatic) {
                UseIndexFunction(cls);
            }
            break;
        }
    }
    lua_settop(L, top);
}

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
    lua_pushvalue(L, reverse);
    lua_pushlstring(L, info->path.data(), info->path.size());
    lua_pushcclosure(L, IntToEnum, 2);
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
        lua_settop(L, top);
        throw;
    }
    lua_pushvalue(L, table);
    info->tableRef = NewRef(L);
    lua_pushvalue(L, reverse);
    info->reverseRef = NewRef(L);
    lua_settop(L, top);
    m_enums.push_back(std::move(info));
    return *m_enums.back();
}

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

const ClassInfo* Core::FindClass(TypeKey key) const {
    auto it = m_classes.find(key);
    return it == m_classes.end() ? nullptr : it->second.get();
}

const EnumInfo* Core::FindEnum(TypeKey key) const {
    for (const auto& info : m_enums) {
        if (info->key == key) {
            return info.get();
        }
    }
    return nullptr;
}

const ClassInfo* Core::EngineClassOf(engine::Object* object) const {
    const std::type_index type(typeid(*object));
    if (auto it = m_engineClassCache.find(type); it != m_engineClassCache.end()) {
        return it->second;
    }
    const ClassInfo* best = nullptr;
    if (auto it = m_byType.find(type); it != m_byType.end() && it->second->engineObject) {
        best = it->second;
    } else {
        // An unregistered class: the deepest registered class it derives from.
        for (const ClassInfo* cls : m_classOrder) {
            if (cls->engineObject && cls->fromObject(object) &&
                (!best || cls->ancestors.size() > best->ancestors.size())) {
                best = cls;
            }
        }
    }
    m_engineClassCache[type] = best;
    return best;
}

namespace {
// The deepest registered class below `cls` that the object at `ptr` (as `cls`) belongs to.
const ClassInfo* Deepest(const ClassInfo* cls, void*& ptr) {
    const ClassInfo* best = cls;
    void* bestPtr = ptr;
    for (const ClassInfo* derived : cls->derived) {
        if (!derived->fromBase) {
            continue;
        }
        void* candidate = derived->fromBase(ptr);
        if (!candidate) {
            continue;
        }
        const ClassInfo* found = Deepest(derived, candidate);
        if (found->ancestors.size() > best->ancestors.size()) {
            best = found;
            bestPtr = candidate;
        }
    }
    ptr = bestPtr;
    return best;
}
}  // namespace

const ClassInfo* Core::SharedClassOf(const ClassInfo* cls, void*& ptr) const {
    if (!cls->polymorphic || cls->derived.empty()) {
        return cls;
    }
    const std::type_info& type = cls->dynamicType(ptr);
    if (type == cls->type) {
        return cls;
    }
    if (auto it = m_byType.find(std::type_index(type));
        it != m_byType.end() && it->second->DerivesFrom(cls)) {
        ptr = cls->completeObject(ptr);
        return it->second;
    }
    return Deepest(cls, ptr);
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
    const bool isMain = lua_pushthread(L) == 1;
    lua_settop(L, -2);
    if (!isMain) {
        throw Error("the binding runtime must be installed from the main thread");
    }
    return Core::Attach(L, false);
}

std::shared_ptr<Core> Core::Attach(lua_State* L, bool owned) {
    auto core = std::make_shared<Core>(L, owned);
    core->InstallRuntime(core);
    return core;
}

Core& CoreOf(lua_State* L) {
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
    return *SharedCoreOf(L);
}

// --- bound calls ----------------------------------------------------------------------------

int Dispatch(lua_State* L) {
    const auto* binding = static_cast<const Binding*>(lua_touserdata(L, lua_upvalueindex(1)));
    int badArgument = 0;
    const int results = RunBinding(L, *binding, badArgument);
    return results >= 0 ? results : RaiseFailure(L, results, badArgument);
}

int CaughtFailure(lua_State* L, const Binding& binding, int& badArgument) {
    try {
        throw;
    } catch (const ArgError& error) {
        if (binding.access == Access::Call) {
            badArgument = error.Index() - (binding.base - 1);
            lua_pushlstring(L, error.Message().data(), error.Message().size());
            return kBadArgument;
        }
        PushFailure(L, ErrorLevel(binding), binding.name, "bad value (" + error.Message() + ")");
    } catch (const Error& error) {
        if (error.Traceback().empty()) {
            PushFailure(L, ErrorLevel(binding), binding.name, error.Message());
        } else {
            // An error of a nested Lua call already says where it happened.
            lua_pushlstring(L, error.Message().data(), error.Message().size());
        }
    } catch (const std::exception& error) {
        PushFailure(L, ErrorLevel(binding), binding.name, error.what());
    } catch (...) {
        if (!std::current_exception()) {
            throw;  // a Lua error unwinding through us: it belongs to Lua
        }
        PushFailure(L, ErrorLevel(binding), binding.name, "unknown C++ exception");
    }
    return kFailed;
}

int RaiseFailure(lua_State* L, int failure, int badArgument) {
    if (failure == kBadArgument) {
        return luaL_argerror(L, badArgument, lua_tostring(L, -1));
    }
    return lua_error(L);
}

void* CheckSelf(lua_State* L, const Binding& binding) {
    const int index = binding.base;
    Box* box = BoxAt(L, index);
    const ClassInfo* owner = binding.def->owner;
    const CastChain* casts = nullptr;
    if (box && box->cls == binding.cls) {
        casts = &binding.selfCast;
    } else if (box && box->cls->core == binding.core) {
        casts = box->cls == owner ? &kNoCasts : box->cls->CastsTo(owner);
    }
    if (!casts) {
        ThrowType(L, index, owner->name);
    }
    if (!IsAlive(*box)) {
        throw std::runtime_error("the " + box->cls->name +
                                 " has been destroyed but is still accessed");
    }
    return ApplyCasts(*casts, box->ptr);
}

Found FindObject(lua_State* L, int index, TypeKey key, bool allowNil) {
    if (allowNil && lua_type(L, index) <= LUA_TNIL) {
        return {};
    }
    if (Box* box = BoxAt(L, index)) {
        const ClassInfo* actual = box->cls;
        const CastChain* casts = nullptr;
        if (actual->key == key) {
            casts = &kNoCasts;
        } else if (const ClassInfo* wanted = actual->core->FindClass(key)) {
            casts = actual->CastsTo(wanted);
        }
        if (casts) {
            if (!IsAlive(*box)) {
                return {box, nullptr};
            }
            return {box, ApplyCasts(*casts, box->ptr)};
        }
    }
    ThrowType(L, index, ClassLabel(CoreOf(L), key));
}

int ScoreObject(lua_State* L, int index, TypeKey key, bool allowNil) {
    if (lua_type(L, index) <= LUA_TNIL) {
        return allowNil ? 1 : -1;
    }
    const Box* box = BoxAt(L, index);
    if (!box) {
        return -1;
    }
    const ClassInfo* actual = box->cls;
    if (actual->key == key) {
        return 3;
    }
    const ClassInfo* wanted = actual->core->FindClass(key);
    return wanted && actual->CastsTo(wanted) ? 2 : -1;
}

void PushEngineObject(lua_State* L, engine::Object* object, std::shared_ptr<void> owner) {
    if (!object || object->IsDestroyed()) {
        lua_pushnil(L);
        return;
    }
    Core& core = CoreOf(L);
    const int id = object->InstanceId();
    PushRef(L, core.CacheRef());
    lua_rawgeti(L, -1, id);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        auto* box = static_cast<EngineBox*>(lua_touserdata(L, -1));
        if (box->ref.Get() == object) {
            if (owner && !box->owner) {
                box->owner = std::move(owner);
            }
            lua_remove(L, -2);
            return;
        }
    }
    lua_settop(L, -2);
    const ClassInfo* cls = core.EngineClassOf(object);
    if (!cls) {
        lua_settop(L, -2);
        throw Error("no registered class for the engine object of type " +
                    Demangle(typeid(*object).name()));
    }
    void* ptr = cls->fromObject(object);
    auto* box = static_cast<EngineBox*>(lua_newuserdata(L, sizeof(EngineBox)));
    new (box) EngineBox{
        {cls, ptr, BoxKind::Engine}, engine::Ref<engine::Object>(object), std::move(owner)};
    PushRef(L, cls->metatableRef);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, id);
    lua_remove(L, -2);
}

void PushSharedObject(lua_State* L, TypeKey key, const std::type_info& type, void* ptr,
                      const void* identity, std::shared_ptr<void> owner) {
    Core& core = CoreOf(L);
    PushRef(L, core.CacheRef());
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        auto* box = static_cast<SharedBox*>(lua_touserdata(L, -1));
        if (box->cls->key != key) {
            // Pushed before through a base class without RTTI: learn the more derived class.
            const ClassInfo* wanted = core.FindClass(key);
            if (wanted && wanted != box->cls && wanted->DerivesFrom(box->cls)) {
                box->cls = wanted;
                box->ptr = ptr;
                PushRef(L, wanted->metatableRef);
                lua_setmetatable(L, -2);
            }
        }
        lua_remove(L, -2);
        return;
    }
    lua_settop(L, -2);
    const ClassInfo* cls = core.FindClass(key);
    if (!cls) {
        lua_settop(L, -2);
        throw Error("the class " + Demangle(type.name()) + " is not registered");
    }
    cls = core.SharedClassOf(cls, ptr);
    auto* box = static_cast<SharedBox*>(lua_newuserdata(L, sizeof(SharedBox)));
    new (box) SharedBox{{cls, ptr, BoxKind::Shared}, std::move(owner)};
    PushRef(L, cls->metatableRef);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

void PushSharedArray(lua_State* L, ArrayBase* array, const void* identity,
                     std::shared_ptr<void> owner) {
    PushSharedObject(L, KeyOf<ArrayBase>(), typeid(ArrayBase), array, identity, std::move(owner));
}

// --- messages -------------------------------------------------------------------------------

std::string TypeNameAt(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TNONE) {
        return "no value";
    }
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
    return cls->path.empty() ? cls->name : cls->path;
}

void ThrowType(lua_State* L, int index, std::string_view expected) {
    throw ArgError(index, std::string(expected) + " expected, got " + TypeNameAt(L, index));
}

void ThrowRange(int index, double value, std::string_view type) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    throw ArgError(index, "number " + std::string(text, result.ptr) + " is out of range for " +
                              std::string(type));
}

void ThrowDestroyed(lua_State* L, int index, TypeKey key) {
    const std::string name = ClassLabel(CoreOf(L), key);
    throw ArgError(index, name + " expected, got " + TypeNameAt(L, index));
}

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
    return type == LUA_TSTRING ? 3 : type == LUA_TNUMBER ? 1 : -1;
}

int AbsoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

void ThrowElement(int index, size_t element, const ArgError& error) {
    throw ArgError(index, "element " + std::to_string(element) + ": " + error.Message());
}

}  // namespace lua::detail
