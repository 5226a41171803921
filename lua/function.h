#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lua/array.h"
#include "lua/core.h"
#include "lua/error.h"
#include "lua/stack.h"

namespace lua {

class Value;

namespace detail {

// One registry reference, shared by every copy of a handle. Dropping it never touches a closed
// state, and a drop on another thread waits for the state's thread.
class RefHolder {
  public:
    RefHolder(std::shared_ptr<Core> core, int ref) : m_core(std::move(core)), m_ref(ref) {}
    ~RefHolder() { m_core->Unref(m_ref); }
    RefHolder(const RefHolder&) = delete;
    RefHolder& operator=(const RefHolder&) = delete;

    Core& GetCore() const { return *m_core; }
    int Ref() const { return m_ref; }

  private:
    std::shared_ptr<Core> m_core;
    int m_ref;
};

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

template <class T>
constexpr bool kIsView = std::is_same_v<T, std::string_view> || std::is_same_v<T, const char*> ||
                         std::is_same_v<T, std::span<const uint8_t>> || std::is_reference_v<T>;

template <class R>
constexpr int ResultCount() {
    if constexpr (std::is_void_v<R>) {
        return 0;
    } else if constexpr (IsTuple<R>::value) {
        return static_cast<int>(std::tuple_size_v<R>);
    } else {
        return 1;
    }
}

[[noreturn]] void ThrowResult(int number, const ArgError& error);

template <class T>
T ReadResult(lua_State* L, int index, int number) {
    try {
        return Stack<Bare<T>>::Get(L, index);
    } catch (const ArgError& error) {
        ThrowResult(number, error);
    }
}

template <class R, size_t... I>
R ReadResults(lua_State* L, int first, std::index_sequence<I...>) {
    if constexpr (IsTuple<R>::value) {
        return R{ReadResult<std::tuple_element_t<I, R>>(L, first + static_cast<int>(I),
                                                        static_cast<int>(I) + 1)...};
    } else {
        return ReadResult<R>(L, first, 1);
    }
}

// Restores the stack top when a call leaves, however it leaves.
class TopGuard {
  public:
    TopGuard(lua_State* L, int top) : m_L(L), m_top(top) {}
    ~TopGuard() { lua_settop(m_L, m_top); }
    TopGuard(const TopGuard&) = delete;
    TopGuard& operator=(const TopGuard&) = delete;

  private:
    lua_State* m_L;
    int m_top;
};

// The frame of one protected call from C++ on the thread calls run on: room for the callee and
// `args` arguments, the message handler pushed, and the stack as before once the frame ends.
// The callee goes on the stack next, then its arguments; Call runs it with the results above
// the handler.
class CallFrame {
  public:
    CallFrame(Core& core, int args)
        : m_core(core),
          m_L(core.CallThread()),
          m_handler(lua_gettop(m_L) + 1),
          m_guard(m_L, m_handler - 1) {
        // Lua promises LUA_MINSTACK free slots to C code; more arguments need a check.
        if (args + 4 > LUA_MINSTACK && !lua_checkstack(m_L, args + 4)) {
            throw Error("Lua stack overflow calling a function from C++");
        }
        core.PushHandler(m_L);
    }

    lua_State* L() const { return m_L; }
    int Handler() const { return m_handler; }
    // Pushes argument values above the callee.
    void PushValues(std::span<const Value> args) const;
    // Calls the callee with the `args` values above it; the results start at Handler() + 1.
    void Call(int args, int results) { m_core.ProtectedCall(m_L, m_handler, args, results); }
    // Every result of a call made with LUA_MULTRET.
    std::vector<Value> Results() const;

  private:
    Core& m_core;
    lua_State* m_L;
    int m_handler;
    TopGuard m_guard;
};

}  // namespace detail

// A Lua value held from C++ through the registry. Copies share one reference; the last copy to
// go (or Release) drops it. Safe to keep past the state's end: it then holds nothing.
class Reference {
  public:
    Reference() = default;
    // References the value at `index` of `L` (nothing for nil).
    Reference(lua_State* L, int index);

    // Whether the handle holds a value of a state that is still open.
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    void Release() { m_holder.reset(); }

    // Pushes the value on `L`, which must belong to the same state; nil when released or closed.
    void Push(lua_State* L) const;
    // The state's core, or null when released.
    detail::Core* GetCore() const { return m_holder ? &m_holder->GetCore() : nullptr; }
    // The core to call on; throws lua::Error when released, closed or on the wrong thread.
    detail::Core& CallableCore() const {
        detail::Core* core = GetCore();
        if (core && core->MainThread() && core->OnOwnerThread()) {
            return *core;
        }
        ThrowNotCallable();
    }

  protected:
    int Ref() const { return m_holder->Ref(); }

  private:
    [[noreturn]] void ThrowNotCallable() const;

    std::shared_ptr<detail::RefHolder> m_holder;
};

// A handle to a Lua function. Calls are protected: a Lua error comes back as lua::Error with
// the traceback. Calls run on the thread of the innermost bound call in progress, else on the
// main thread, and only on the state's own OS thread.
class Function : public Reference {
  public:
    using Reference::Reference;

    // Calls with the arguments converted by the push rules; R is void (results dropped), one
    // type, or a std::tuple for several results.
    template <class R = void, class... Args>
    R Call(Args&&... args) const;

    // Calls with an argument array and returns every result.
    std::vector<Value> CallArray(std::span<const Value> args) const;

    // A callable for C++ code that takes callbacks; it keeps the function alive while it exists.
    template <class Signature>
    std::function<Signature> ToStdFunction() const;

    template <class R, class... A>
    operator std::function<R(A...)>() const {
        return ToStdFunction<R(A...)>();
    }

  private:
    template <class Signature>
    struct Adapter;
};

template <class R, class... Args>
R Function::Call(Args&&... args) const {
    static_assert(!detail::kIsView<R>, "results outlive the stack: return owning types");
    detail::CallFrame frame(CallableCore(), static_cast<int>(sizeof...(Args)));
    lua_State* L = frame.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, Ref());
    (lua::Push(L, std::forward<Args>(args)), ...);
    frame.Call(static_cast<int>(sizeof...(Args)), detail::ResultCount<R>());
    if constexpr (!std::is_void_v<R>) {
        if constexpr (detail::IsTuple<R>::value) {
            return detail::ReadResults<R>(L, frame.Handler() + 1,
                                          std::make_index_sequence<std::tuple_size_v<R>>{});
        } else {
            return detail::ReadResults<R>(L, frame.Handler() + 1, std::index_sequence<0>{});
        }
    }
}

template <class R, class... A>
struct Function::Adapter<R(A...)> {
    static std::function<R(A...)> Make(const Function& function) {
        return [function](A... args) -> R {
            return function.template Call<R>(std::forward<A>(args)...);
        };
    }
};

template <class Signature>
std::function<Signature> Function::ToStdFunction() const {
    if (!IsValid()) {
        return {};
    }
    return Adapter<Signature>::Make(*this);
}

template <class R, class... A>
std::function<R(A...)> Stack<std::function<R(A...)>>::Get(lua_State* L, int index) {
    return Stack<Function>::Get(L, index).template ToStdFunction<R(A...)>();
}

}  // namespace lua
