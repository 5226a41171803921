#pragma once

#include <lua.hpp>

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lua/core.h"
#include "lua/error.h"
#include "lua/function.h"
#include "lua/stack.h"
#include "lua/value.h"

namespace lua {

// A Lua state with the binding layer's runtime in it: the object cache, the error handler, the
// helpers every script can use (IsNil) and the tables of registered classes.
//
// Everything runs on the thread that created the state. Errors of chunks and calls come back
// as lua::Error with the Lua traceback.
class State {
  public:
    // A dotted path of globals in pieces, each of which may itself hold dots.
    using Path = std::initializer_list<std::string_view>;

    // A new state with Lua's standard libraries, LuaJIT's included (jit, ffi, bit); closed by
    // the destructor.
    State();
    // A view of a state made elsewhere, which gets the runtime on first use (and the base and
    // string libraries if it has none); it is not closed by this object.
    static State Wrap(lua_State* L);

    ~State();
    State(State&& other) noexcept;
    State& operator=(State&& other) noexcept;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The main thread; null once closed.
    lua_State* Raw() const;
    bool IsOpen() const { return Raw() != nullptr; }
    detail::Core& GetCore() const;

    // Opens Lua's standard libraries (again): for wrapped states.
    void OpenLibs();
    // Closes an owned state: handles that outlive it hold nothing from then on. Idempotent.
    void Close();

    // Runs a chunk and returns its results. The chunk name shows in messages and tracebacks as
    // the file name ("Main.lua:3: ...").
    std::vector<Value> Run(std::string_view code, std::string_view chunkName);
    std::vector<Value> RunFile(const std::string& path);
    // Compiles a chunk without running it.
    Function Load(std::string_view code, std::string_view chunkName);

    // The function at a dotted path of globals ("Game.OnInitOK"); an invalid handle when any
    // part is missing or the value is not a function.
    Function GetFunction(std::string_view path) const;
    // The value at a dotted path of globals; nil when any part is missing.
    Value GetGlobal(std::string_view path) const;
    // Calls the function at a dotted path of globals given in pieces, which are joined with dots
    // ({"Game", "OnInit"} is "Game.OnInit"), with the arguments in order; the results are
    // dropped. Returns false, with nothing called, when a part is missing or the value is not a
    // function. Resolved on every call, so a script that replaces the function is heard at once;
    // errors and the calling thread as for Function calls.
    bool CallGlobal(Path path, std::span<const Value> args) const;
    // The same, returning every result; nothing when the function does not exist.
    std::optional<std::vector<Value>> CallGlobalReturn(Path path,
                                                       std::span<const Value> args) const;
    // CallGlobal with the arguments converted by the push rules, as Function::Call takes them:
    // nothing goes through Value on the way.
    template <class... Args>
    bool CallGlobalWith(Path path, Args&&... args) const;
    // Stores a value at a dotted path of globals, making the missing tables on the way.
    template <class T>
    void SetGlobal(std::string_view path, T&& value);

    // One full garbage collection.
    void Collect();
    // Lua's collector control (lua_gc).
    int Gc(int what, int data);

    int Top() const { return lua_gettop(Checked()); }
    void SetTop(int index) { lua_settop(Checked(), index); }
    void Pop(int count = 1) { lua_settop(Checked(), -count - 1); }
    template <class T>
    void Push(T&& value) {
        lua::Push(Checked(), std::forward<T>(value));
    }
    // Reads a stack value; a value that does not fit throws lua::Error.
    template <class T>
    T Get(int index) const {
        static_assert(!detail::kIsView<T>, "Get returns owning types");
        return Stack<detail::Bare<T>>::Get(Checked(), index);
    }

  private:
    State(std::shared_ptr<detail::Core> core, bool owned);
    lua_State* Checked() const;
    // Calls the function at `path`; `results` receives every result, or none are kept when it
    // is null. False when there is no such function.
    bool CallAt(Path path, std::span<const Value> args, std::vector<Value>* results) const;
    void SetGlobalTop(std::string_view path);

    std::shared_ptr<detail::Core> m_core;
    bool m_owned = false;
};

template <class T>
void State::SetGlobal(std::string_view path, T&& value) {
    lua_State* L = Checked();
    lua::Push(L, std::forward<T>(value));
    SetGlobalTop(path);
}

template <class... Args>
bool State::CallGlobalWith(Path path, Args&&... args) const {
    Checked();
    constexpr int kArgs = static_cast<int>(sizeof...(Args));
    detail::CallFrame frame(*m_core, kArgs);
    m_core->PushNamedCaller(frame.L(), path, kArgs);
    (lua::Push(frame.L(), std::forward<Args>(args)), ...);
    frame.Call(kArgs, 1);
    return !detail::IsNoSuchFunction(frame.L(), frame.Handler() + 1);
}

}  // namespace lua
