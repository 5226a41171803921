#pragma once

#include <lua.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "lua/error.h"

// The binding layer's bookkeeping for one Lua state. Nothing here is part of the public API;
// class.h, stack.h and state.h build on it.
namespace lua::detail {

class Core;
struct ClassInfo;

// A bad argument at a Lua stack index; a bound call turns it into Lua's "bad argument" error,
// anywhere else it is a lua::Error with the expectation as its message.
class ArgError : public lua::Error {
  public:
    ArgError(int index, std::string message) : Error(std::move(message)), m_index(index) {}
    int Index() const { return m_index; }

  private:
    int m_index;
};

// A process-wide identity for a C++ type, usable without RTTI on the hot paths.
using TypeKey = const void*;
template <class T>
inline constexpr char kTypeTag = 0;
template <class T>
constexpr TypeKey KeyOf() {
    return &kTypeTag<std::remove_cv_t<std::remove_reference_t<T>>>;
}

// Pointer adjustments between a class and one of its bases, applied in order.
using CastFn = void* (*)(void*);
using CastChain = std::vector<CastFn>;
inline void* ApplyCasts(const CastChain& casts, void* pointer) {
    for (CastFn cast : casts) {
        pointer = cast(pointer);
    }
    return pointer;
}

enum class BoxKind : unsigned char { Engine, Shared };

// Marks a live box of ours; cleared when Lua finalizes the box.
inline constexpr uint32_t kBoxMark = 0x7e55e1b0;

// The head of every object userdata: the most derived registered class of the object and the
// object's address as that class.
struct Box {
    const ClassInfo* cls;
    void* ptr;
    BoxKind kind;
    uint32_t mark = kBoxMark;
};

// Engine objects are watched through a weak handle; assets handed over as shared pointers are
// also kept alive by the userdata.
struct EngineBox : Box {
    engine::Ref<engine::Object> ref;
    std::shared_ptr<void> owner;
};

struct SharedBox : Box {
    std::shared_ptr<void> owner;
};

// Our box at `index`, or null for any other value: a full userdata of a box's size that carries
// the mark. Cheaper than asking for the metatable, and a finalized box no longer counts.
inline Box* BoxAt(lua_State* L, int index) {
    void* data = lua_touserdata(L, index);
    if (!data) {
        return nullptr;
    }
    // Light userdata have no length, so they never pass.
    const size_t size = lua_objlen(L, index);
    if (size != sizeof(EngineBox) && size != sizeof(SharedBox)) {
        return nullptr;
    }
    auto* box = static_cast<Box*>(data);
    return box->mark == kBoxMark ? box : nullptr;
}

inline bool IsAlive(const Box& box) {
    return box.kind != BoxKind::Engine || static_cast<const EngineBox&>(box).ref.Get() != nullptr;
}

// Describes a C++ type in annotation terms ("integer", "Packet", "Array<string>").
using DescribeFn = std::string (*)(const Core&);

struct Binding;

// One callable signature of a function, constructor or property accessor.
struct Overload {
    // Reads the arguments, calls, pushes the results and returns their count. Throws ArgError
    // for a bad argument and anything the target throws.
    using Invoke = int (*)(lua_State*, const Binding&, const Overload&);
    // How well the Lua arguments from `first` (`count` of them) fit; -1 when they do not.
    using Score = int (*)(lua_State*, int first, int count);

    Invoke invoke = nullptr;
    // The whole bound call when this overload is its member's only one: Dispatch with `invoke`
    // called directly.
    lua_CFunction dispatchAlone = nullptr;
    Score score = nullptr;
    std::shared_ptr<void> target;
    bool method = false;  // the first Lua argument is the object
    int params = 0;       // Lua arguments after the object
    int required = 0;     // of which not optional
    std::vector<DescribeFn> paramTypes;
    std::vector<DescribeFn> resultTypes;
};

enum class MemberKind { Method, StaticFunction, Constructor, Property, StaticProperty };

// A member as the class that declared it registered it; classes that inherit it share it.
struct MemberDef {
    std::string name;
    MemberKind kind = MemberKind::Method;
    const ClassInfo* owner = nullptr;
    std::vector<Overload> overloads;  // functions and constructors
    std::vector<Overload> getter;     // properties: at most one each
    std::vector<Overload> setter;
    DescribeFn valueType = nullptr;
};

enum class Access { Call, Get, Set };

// What a bound closure knows about itself (its only upvalue, as light userdata).
struct Binding {
    Core* core = nullptr;
    const ClassInfo* cls = nullptr;  // the class whose table holds the closure
    CastChain selfCast;              // from `cls` to the declaring class
    std::shared_ptr<MemberDef> def;
    const std::vector<Overload>* overloads = nullptr;
    Access access = Access::Call;
    int base = 1;  // stack index of the first Lua argument (2 behind __call)
    std::string name;
};

struct Ancestor {
    const ClassInfo* cls;
    CastChain casts;
};

struct MemberSlot {
    std::shared_ptr<MemberDef> def;
    bool own = false;
};

struct ClassInfo {
    Core* core = nullptr;
    TypeKey key = nullptr;
    std::type_index type = typeid(void);
    std::string name;  // the last part of the path
    std::string path;  // where scripts find it: "Packet", "Tessel.GameManager"
    bool engineObject = false;
    bool polymorphic = false;

    const ClassInfo* base = nullptr;
    CastFn fromBase = nullptr;        // base to this class (dynamic_cast); polymorphic bases only
    std::vector<Ancestor> ancestors;  // nearest first
    std::vector<ClassInfo*> derived;

    void* (*fromObject)(engine::Object*) = nullptr;         // engine classes: dynamic_cast
    const std::type_info& (*dynamicType)(void*) = nullptr;  // polymorphic classes: typeid(*p)
    void* (*completeObject)(void*) = nullptr;               // polymorphic: dynamic_cast<void*>

    int tableRef = LUA_NOREF;
    int metatableRef = LUA_NOREF;
    int gettersRef = LUA_NOREF;
    int settersRef = LUA_NOREF;
    int staticGettersRef = LUA_NOREF;
    int staticSettersRef = LUA_NOREF;
    bool indexIsFunction = false;

    std::vector<std::string> ownOrder;  // own members in registration order
    std::map<std::string, MemberSlot, std::less<>> members;
    std::vector<std::unique_ptr<Binding>> bindings;

    // The casts from this class to `ancestor`, or null when it is not one.
    const CastChain* CastsTo(const ClassInfo* ancestor) const;
    bool DerivesFrom(const ClassInfo* other) const { return other == this || CastsTo(other); }
};

struct EnumInfo {
    TypeKey key = nullptr;
    std::string name;
    std::string path;
    int tableRef = LUA_NOREF;
    int reverseRef = LUA_NOREF;
    std::vector<std::pair<std::string, long long>> values;
};

// Traits of a class, gathered by the Class<T> builder.
struct ClassTraits {
    TypeKey key;
    const std::type_info* type;
    bool engineObject;
    bool polymorphic;
    void* (*fromObject)(engine::Object*);
    const std::type_info& (*dynamicType)(void*);
    void* (*completeObject)(void*);
};

// A per-thread address: cheaper to compare than a thread id on every call.
inline const void* ThreadMarker() {
    static thread_local const char marker = 0;
    return &marker;
}

class Core : public std::enable_shared_from_this<Core> {
  public:
    Core(lua_State* L, bool owned);
    ~Core();
    // Makes the core of `L` and installs the runtime (the registry entries and helpers).
    static std::shared_ptr<Core> Attach(lua_State* L, bool owned);
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The main thread; null once the state is closed.
    lua_State* MainThread() const { return m_L; }
    bool Owned() const { return m_owned; }
    // The thread to run Lua on right now: the one inside the innermost bound call, else the main
    // thread. Calling on another thread while a coroutine runs would corrupt the VM.
    lua_State* CallThread() const { return m_running ? m_running : m_L; }
    lua_State* Running() const { return m_running; }
    bool OnOwnerThread() const { return ThreadMarker() == m_thread; }

    // Marks the state closed; called before lua_close, and by the state's finalizer.
    void Detach();
    // Drops a registry reference; from another thread the drop waits for the next call.
    void Unref(int ref);
    void DrainPendingUnrefs();

    // Pushes the message handler of protected calls at `top` + 1 (the current top); the
    // function and its arguments go above it.
    void PushHandler(lua_State* L) {
        if (m_hasPending.load(std::memory_order_acquire)) {
            DrainPendingUnrefs();
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_handlerRef);
    }
    // Calls the function above `handler` with its `nargs` arguments. The results stay above the
    // handler; on an error the stack is cut to below the handler and lua::Error is thrown.
    void ProtectedCall(lua_State* L, int handler, int nargs, int nresults) {
        const int status = lua_pcall(L, nargs, nresults, handler);
        if (status != 0) {
            ThrowCallError(L, handler, status);
        }
    }
    [[noreturn]] void ThrowCallError(lua_State* L, int handler, int status);

    ClassInfo& OpenClass(const ClassTraits& traits, std::string_view path);
    void SetBase(ClassInfo& cls, TypeKey baseKey, CastFn toBase, CastFn fromBase);
    // Adds an overload to the class's own member `name` (creating it) and installs it in the
    // class and every class that inherits it.
    void AddOverload(ClassInfo& cls, std::string_view name, MemberKind kind, Overload overload);
    void AddProperty(ClassInfo& cls, std::string_view name, bool isStatic, DescribeFn type,
                     std::vector<Overload> getter, std::vector<Overload> setter);

    EnumInfo& OpenEnum(TypeKey key, std::string_view path);
    void AddEnumValue(EnumInfo& info, std::string_view name, long long value);

    const ClassInfo* FindClass(TypeKey key) const;
    const EnumInfo* FindEnum(TypeKey key) const;
    const std::vector<ClassInfo*>& Classes() const { return m_classOrder; }
    const std::vector<std::unique_ptr<EnumInfo>>& Enums() const { return m_enums; }
    const std::vector<std::string>& Namespaces() const { return m_namespaces; }

    // The most derived registered class of an engine object (null when none is registered).
    const ClassInfo* EngineClassOf(engine::Object* object) const;
    // The most derived registered class of a shared object whose static class is `cls`; `ptr`
    // becomes the object's address as that class.
    const ClassInfo* SharedClassOf(const ClassInfo* cls, void*& ptr) const;

    int CacheRef() const { return m_cacheRef; }
    int ArrayMetatableRef() const { return m_arrayMetatableRef; }

    // Pushes on `L` the caller of the function at a dotted path of globals given in pieces
    // (each of which may hold dots) with `args` arguments: a Lua closure with the keys interned
    // in it that looks the function up with rawget on every call and tail-calls it, or returns
    // kNoSuchFunction when a part is missing or the value is no function. A tail call leaves no
    // frame behind, so tracebacks and error levels are those of a direct call. Callers are made
    // once per path and argument count (up to 384, then anew); throws lua::Error for a path of over
    // 48 parts.
    void PushNamedCaller(lua_State* L, std::initializer_list<std::string_view> path, int args);

  private:
    friend class ActiveScope;

    // A cached named caller: the path's pieces as given, the argument count and the closure.
    struct NamedCaller {
        uint64_t hash = 0;
        int args = -1;
        std::vector<std::string> pieces;
        int ref = LUA_NOREF;
    };

    void InstallRuntime(const std::shared_ptr<Core>& self);
    void InstallNamedCalls(lua_State* L);
    int MakeNamedCaller(lua_State* L, std::initializer_list<std::string_view> path, int args);
    void PushCallerFactory(lua_State* L, int keys, int args);
    void PlaceTable(lua_State* L, std::string_view path);
    void InstallMember(ClassInfo& cls, const MemberSlot& slot);
    void Propagate(ClassInfo& cls, const std::string& name);
    void UseIndexFunction(ClassInfo& cls);
    Binding& NewBinding(ClassInfo& cls, const std::shared_ptr<MemberDef>& def,
                        const std::vector<Overload>& overloads, Access access, int base);
    void PushBinding(lua_State* L, Binding& binding);

    lua_State* m_L;
    bool m_owned;
    lua_State* m_running = nullptr;
    const void* m_thread;
    std::mutex m_pendingMutex;
    std::vector<int> m_pendingUnrefs;
    std::atomic<bool> m_hasPending{false};

    int m_cacheRef = LUA_NOREF;
    int m_handlerRef = LUA_NOREF;
    int m_equalsRef = LUA_NOREF;
    int m_instanceFactoryRef = LUA_NOREF;
    int m_staticFactoryRef = LUA_NOREF;
    int m_arrayMetatableRef = LUA_NOREF;
    int m_callerCompilerRef = LUA_NOREF;

    // Open addressing by the hash of the path and the count; emptied when three quarters full.
    std::array<NamedCaller, 512> m_namedCallers;
    size_t m_namedCallerCount = 0;
    // Factories of named callers by key count and parameter list.
    std::map<std::pair<int, int>, int> m_callerFactories;

    std::unordered_map<TypeKey, std::unique_ptr<ClassInfo>> m_classes;
    std::vector<ClassInfo*> m_classOrder;
    std::unordered_map<std::type_index, ClassInfo*> m_byType;
    mutable std::unordered_map<std::type_index, const ClassInfo*> m_engineClassCache;
    std::vector<std::unique_ptr<EnumInfo>> m_enums;
    std::vector<std::string> m_namespaces;
};

// What a named caller returns in place of calling when there is no such function: a light
// userdata scripts cannot make.
extern const char kNoSuchFunction;
inline bool IsNoSuchFunction(lua_State* L, int index) {
    return lua_touserdata(L, index) == &kNoSuchFunction;
}

// The parts of a dotted name ("Tessel.Util" -> "Tessel", "Util"); throws lua::Error for an
// empty part.
std::vector<std::string_view> SplitPath(std::string_view path);

// The core of the state `L` belongs to (created on first use for a state we did not make).
Core& CoreOf(lua_State* L);
std::shared_ptr<Core> SharedCoreOf(lua_State* L);

// Marks a bound call in progress: the thread it runs on becomes the thread for calls back
// into Lua, and CoreOf finds the core without a registry look-up.
// The core of the innermost bound call running on this thread (null outside one).
extern constinit thread_local Core* t_activeCore;

class ActiveScope {
  public:
    ActiveScope(Core* core, lua_State* L)
        : m_core(core), m_previousCore(t_activeCore), m_previousRunning(core->m_running) {
        t_activeCore = core;
        core->m_running = L;
    }
    ~ActiveScope() {
        m_core->m_running = m_previousRunning;
        t_activeCore = m_previousCore;
    }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;

  private:
    Core* m_core;
    Core* m_previousCore;
    lua_State* m_previousRunning;
};

// The closure behind every bound function, property accessor and constructor with several
// overloads: picks the overload that fits the arguments.
int Dispatch(lua_State* L);

// What a bound call does once its target threw: pushes the error message and returns
// kBadArgument (`badArgument` says which) or kFailed. Called inside the catch handler; an
// exception of Lua's own unwinding through us is thrown on.
inline constexpr int kBadArgument = -1;
inline constexpr int kFailed = -2;
int CaughtFailure(lua_State* L, const Binding& binding, int& badArgument);
// Raises the pushed error of a failed call as a Lua error; no C++ object may be alive in the
// calling frame any more.
int RaiseFailure(lua_State* L, int failure, int badArgument);

// The binding of the bound closure running now (its upvalue).
inline const Binding& BindingOf(lua_State* L) {
    return *static_cast<const Binding*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The closure of a member with one overload: the call without choosing and without an
// indirect call to the target's invoker.
template <Overload::Invoke kInvoke>
int DispatchAlone(lua_State* L) {
    const Binding* binding = &BindingOf(L);
    int badArgument = 0;
    int results;
    {
        ActiveScope scope(binding->core, L);
        try {
            results = kInvoke(L, *binding, binding->overloads->front());
        } catch (...) {
            results = CaughtFailure(L, *binding, badArgument);
        }
    }
    return results >= 0 ? results : RaiseFailure(L, results, badArgument);
}

// The self argument of a bound method as the declaring class (after `binding.selfCast`).
// Throws ArgError for a value that is not such an object and a runtime error for a destroyed one.
void* CheckSelf(lua_State* L, const Binding& binding);

// CheckSelf's common case inline: an object of exactly the closure's class, alive.
inline void* SelfOf(lua_State* L, const Binding& binding) {
    Box* box = BoxAt(L, binding.base);
    if (box && box->cls == binding.cls && IsAlive(*box)) {
        return binding.selfCast.empty() ? box->ptr : ApplyCasts(binding.selfCast, box->ptr);
    }
    return CheckSelf(L, binding);
}

// How well the value at `index` fits an object parameter of class `key` (-1: not at all).
int ScoreObject(lua_State* L, int index, TypeKey key, bool allowNil);

// Pushes the userdata of an engine object (nil when it is null or destroyed).
void PushEngineObject(lua_State* L, engine::Object* object, std::shared_ptr<void> owner);
// Pushes the userdata of a shared object of static class `key` at `identity` (its complete
// object address).
void PushSharedObject(lua_State* L, TypeKey key, const std::type_info& type, void* ptr,
                      const void* identity, std::shared_ptr<void> owner);

// The name of the value at `index` for messages: a class name for our objects.
std::string TypeNameAt(lua_State* L, int index);
// A class in annotation terms (its path) and in messages (its name).
std::string ClassNameOf(const Core& core, TypeKey key, std::string_view fallback);
std::string ClassLabel(const Core& core, TypeKey key);

}  // namespace lua::detail
