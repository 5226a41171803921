#include "lua/function.h"

#include <string>

#include "lua/value.h"

namespace lua {

Reference::Reference(lua_State* L, int index) {
    if (lua_type(L, index) <= LUA_TNIL) {
        return;
    }
    std::shared_ptr<detail::Core> core = detail::CoreOf(L).shared_from_this();
    lua_pushvalue(L, index);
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
    if (&detail::CoreOf(L) != &m_holder->GetCore()) {
        throw Error("a Lua value cannot move to another Lua state");
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_holder->Ref());
}

void Reference::ThrowNotCallable() const {
    if (!m_holder) {
        throw Error("the Lua value has been released");
    }
    if (!m_holder->GetCore().MainThread()) {
        throw Error("the Lua state has been closed");
    }
    throw Error("the Lua state is used from a thread that does not own it");
}

std::vector<Value> Function::CallArray(std::span<const Value> args) const {
    detail::Core& core = CallableCore();
    const int ref = Ref();
    std::vector<Value> results;
    detail::CallWithValues(
        core,
        [](lua_State* L, const void* context) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, *static_cast<const int*>(context));
            return true;
        },
        &ref, args, &results);
    return results;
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

int Stack<Function>::Check(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TFUNCTION ? 3 : type <= LUA_TNIL ? 1 : -1;
}

namespace detail {

bool CallWithValues(Core& core, PushCallee push, const void* context, std::span<const Value> args,
                    std::vector<Value>* results) {
    CallFrame frame(core, static_cast<int>(args.size()));
    lua_State* L = frame.L();
    if (!push(L, context)) {
        return false;
    }
    for (const Value& arg : args) {
        arg.Push(L);
    }
    frame.Call(static_cast<int>(args.size()), results ? LUA_MULTRET : 0);
    if (results) {
        const int last = lua_gettop(L);
        results->reserve(static_cast<size_t>(last - frame.Handler()));
        for (int i = frame.Handler() + 1; i <= last; ++i) {
            results->push_back(Value::FromStack(L, i));
        }
    }
    return true;
}

void ThrowResult(int number, const ArgError& error) {
    throw Error("bad result #" + std::to_string(number) + " of a Lua function (" + error.Message() +
                ")");
}
}  // namespace detail

}  // namespace lua
