/*
 * Keeps Lua values alive from C++ through registry references and calls Lua functions with
 * argument arrays. A Reference stores its value in the registry and shares the holder between
 * copies. CallArray pushes the function and its arguments into a CallFrame, runs the protected
 * call and collects the results before the frame restores the stack.
 */
#include "lua/function.h"

#include <string>

#include "lua/value.h"

namespace lua {

Reference::Reference(lua_State* L, int index) {
    // LUA_TNONE lies below LUA_TNIL, so a missing argument gives an empty handle just as nil does.
    if (lua_type(L, index) <= LUA_TNIL) {
        return;
    }
    std::shared_ptr<detail::Core> core = detail::CoreOf(L).shared_from_this();
    lua_pushvalue(L, index);
    // luaL_ref pops the copy pushed above, leaving the caller's stack as it was.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    m_holder = std::make_shared<detail::RefHolder>(std::move(core), ref);
}

bool Reference::IsValid() const {
    return m_holder && m_holder->GetCore().MainThread();
}

void Reference::Push(lua_State* L) const {
    if (!IsValid()) {
        lua_pushnil(L);
        return;
    }
    // Cores are compared rather than threads, so a coroutine of the same state is accepted.
    if (&detail::CoreOf(L) != &m_holder->GetCore()) {
        throw Error("a Lua value cannot move to another Lua state");
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_holder->Ref());
}

void Reference::ThrowNotCallable() const {
    if (!m_holder) {
        throw Error("the Lua value has been released");
    }
    // The wrong thread is what remains once the two earlier causes are ruled out, matching the
    // three conditions in CallableCore.
    if (!m_holder->GetCore().MainThread()) {
        throw Error("the Lua state has been closed");
    }
    throw Error("the Lua state is used from a thread that does not own it");
}

std::vector<Value> Function::CallArray(std::span<const Value> args) const {
    detail::CallFrame frame(CallableCore(), static_cast<int>(args.size()));
    lua_rawgeti(frame.L(), LUA_REGISTRYINDEX, Ref());
    frame.PushValues(args);
    frame.Call(static_cast<int>(args.size()), LUA_MULTRET);
    return frame.Results();
}

void Stack<Function>::Push(lua_State* L, const Function& function) {
    function.Push(L);
}

Function Stack<Function>::Get(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TFUNCTION) {
        return Function(L, index);
    }
    if (type > LUA_TNIL) {
        detail::ThrowType(L, index, "function");
    }
    return Function();
}

// A function scores 3, nil or a missing argument 1 as an empty handle, and other values -1.
int Stack<Function>::Check(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TFUNCTION ? 3 : type <= LUA_TNIL ? 1 : -1;
}

namespace detail {

void CallFrame::PushValues(std::span<const Value> args) const {
    for (const Value& arg : args) {
        arg.Push(m_L);
    }
}

std::vector<Value> CallFrame::Results() const {
    const int last = lua_gettop(m_L);
    std::vector<Value> results;
    // Results fill the slots above the handler: with the handler at 5 and the top at 7, the two
    // results are at 6 and 7. A call without results leaves the top at the handler and gives an
    // empty vector.
    results.reserve(static_cast<size_t>(last - m_handler));
    for (int i = m_handler + 1; i <= last; ++i) {
        results.push_back(Value::FromStack(m_L, i));
    }
    return results;
}

void ThrowResult(int number, const ArgError& error) {
    throw Error("bad result #" + std::to_string(number) + " of a Lua function (" + error.Message() +
                ")");
}
}  // namespace detail

}  // namespace lua
