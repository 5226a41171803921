// A bound call from Lua into C++: choosing the overload, running it under the exception boundary,
// and turning what it threw into a Lua error.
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

int Dispatch(lua_State* L) {
    const Binding& binding = BindingOf(L);
    int badArgument = 0;
    const int results = RunBinding(L, binding, badArgument);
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

}  // namespace lua::detail
