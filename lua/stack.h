#pragma once

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/object.h"
#include "lua/core.h"

// How C++ values cross the Lua stack. Stack<T> has four parts, all static:
//   Push(L, value)   pushes the value;
//   Get(L, index)    reads it back, throwing detail::ArgError when the Lua value does not fit;
//   Check(L, index)  scores the fit for overload resolution (-1: no fit, higher: better);
//   Name(core)       names the type in annotation terms.
// Shell code may specialise Stack for its own value types.
namespace lua {

class Function;
class Value;
template <class T>
class Array;
class ArrayBase;

template <class T, class Enable = void>
struct Stack;

namespace detail {

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

[[noreturn]] void ThrowType(lua_State* L, int index, std::string_view expected);
[[noreturn]] void ThrowRange(int index, double value, std::string_view type);
std::string_view CheckedString(lua_State* L, int index);
int ScoreString(lua_State* L, int index);

template <class T>
constexpr std::string_view IntegralName() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1:
            return s ? "int8" : "uint8";
        case 2:
            return s ? "int16" : "uint16";
        case 4:
            return s ? "int32" : "uint32";
        default:
            return s ? "int64" : "uint64";
    }
}

// Whether `value`, truncated toward zero, fits T (checked before truncating, so no rounding
// call is needed on the way).
template <class T>
constexpr bool TruncatesInto(double value) {
    // max + 1 is a power of two and exact; for 64 bits max itself rounds up to it.
    constexpr double upper = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if constexpr (!std::is_signed_v<T>) {
        return value > -1.0 && value < upper;
    } else if constexpr (sizeof(T) < 8) {
        constexpr double lower = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
        return value > lower && value < upper;
    } else {
        // No double lies between min - 1 and min.
        constexpr double lower = static_cast<double>(std::numeric_limits<T>::min());
        return value >= lower && value < upper;
    }
}

// Lua numbers are doubles: integers truncate toward zero, as a C++ cast does, and a value the
// type cannot hold is an error rather than undefined behaviour.
template <class T>
T ToIntegral(double value, int index) {
    if (!TruncatesInto<T>(value)) {
        ThrowRange(index, value, IntegralName<T>());
    }
    return static_cast<T>(value);
}

// A number, or a string Lua converts to one, as Lua's own libraries take it.
inline lua_Number CheckedNumber(lua_State* L, int index) {
    const lua_Number value = lua_tonumber(L, index);
    if (value == 0 && !lua_isnumber(L, index)) {
        ThrowType(L, index, "number");
    }
    return value;
}

// Numbers fit; strings that convert to numbers only as a last resort.
inline int NumberKind(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TNUMBER ? 1 : type == LUA_TSTRING && lua_isnumber(L, index) ? 0 : -1;
}

// Object lookup shared by every object conversion.
struct Found {
    Box* box = nullptr;   // null: nil
    void* ptr = nullptr;  // the object as the asked class; null when destroyed
};
Found FindObject(lua_State* L, int index, TypeKey key, bool allowNil);
[[noreturn]] void ThrowDestroyed(lua_State* L, int index, TypeKey key);
// Out of line because ArrayBase is incomplete here and typeid needs the complete class.
void PushSharedArray(lua_State* L, ArrayBase* array, const void* identity,
                     std::shared_ptr<void> owner);

template <class T>
void PushShared(lua_State* L, const std::shared_ptr<T>& object) {
    using U = std::remove_cv_t<T>;
    if (!object) {
        lua_pushnil(L);
    } else if constexpr (std::is_base_of_v<engine::Object, U>) {
        PushEngineObject(L, const_cast<U*>(object.get()), std::const_pointer_cast<U>(object));
    } else if constexpr (std::is_base_of_v<ArrayBase, U>) {
        PushSharedArray(L, static_cast<ArrayBase*>(const_cast<U*>(object.get())), object.get(),
                        std::const_pointer_cast<U>(object));
    } else {
        const void* identity = object.get();
        if constexpr (std::is_polymorphic_v<U>) {
            identity = dynamic_cast<const void*>(object.get());
        }
        PushSharedObject(L, KeyOf<U>(), typeid(U), const_cast<U*>(object.get()), identity,
                         std::const_pointer_cast<U>(object));
    }
}

}  // namespace detail

// Pushes any value that has a Stack conversion (string literals and nullptr included).
template <class T>
void Push(lua_State* L, T&& value);

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool value) { lua_pushboolean(L, value); }
    static bool Get(lua_State* L, int index) {
        const int type = lua_type(L, index);
        if (type == LUA_TBOOLEAN) {
            return lua_toboolean(L, index) != 0;
        }
        if (type <= LUA_TNIL) {
            return false;
        }
        detail::ThrowType(L, index, "boolean");
    }
    static int Check(lua_State* L, int index) {
        const int type = lua_type(L, index);
        return type == LUA_TBOOLEAN ? 3 : type <= LUA_TNIL ? 1 : -1;
    }
    static std::string Name(const detail::Core&) { return "boolean"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static T Get(lua_State* L, int index) {
        return detail::ToIntegral<T>(detail::CheckedNumber(L, index), index);
    }
    // Whole numbers fit best, so Random(1, 5) picks an integer overload over a float one.
    static int Check(lua_State* L, int index) {
        const int kind = detail::NumberKind(L, index);
        if (kind < 0) {
            return -1;
        }
        const double value = lua_tonumber(L, index);
        if (!detail::TruncatesInto<T>(value)) {
            return -1;
        }
        if (kind == 0) {
            return 0;
        }
        return static_cast<double>(static_cast<T>(value)) == value ? 3 : 1;
    }
    static std::string Name(const detail::Core&) { return "integer"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static T Get(lua_State* L, int index) {
        return static_cast<T>(detail::CheckedNumber(L, index));
    }
    static int Check(lua_State* L, int index) {
        const int kind = detail::NumberKind(L, index);
        if (kind <= 0) {
            return kind;
        }
        const double value = lua_tonumber(L, index);
        return std::trunc(value) == value ? 2 : 3;
    }
    static std::string Name(const detail::Core&) { return "number"; }
};

// Strings: Lua strings are byte strings, so any bytes travel unchanged. Numbers are accepted
// where a string is expected, as Lua's own libraries do.
template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
    }
    static std::string Get(lua_State* L, int index) {
        return std::string(detail::CheckedString(L, index));
    }
    static int Check(lua_State* L, int index) { return detail::ScoreString(L, index); }
    static std::string Name(const detail::Core&) { return "string"; }
};

// A view stays valid while the value is on the stack, that is for the bound call.
template <>
struct Stack<std::string_view> {
    static void Push(lua_State* L, std::string_view value) {
        lua_pushlstring(L, value.data(), value.size());
    }
    static std::string_view Get(lua_State* L, int index) { return detail::CheckedString(L, index); }
    static int Check(lua_State* L, int index) { return detail::ScoreString(L, index); }
    static std::string Name(const detail::Core&) { return "string"; }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* value) {
        if (value) {
            lua_pushstring(L, value);
        } else {
            lua_pushnil(L);
        }
    }
    static const char* Get(lua_State* L, int index) {
        return detail::CheckedString(L, index).data();
    }
    static int Check(lua_State* L, int index) { return detail::ScoreString(L, index); }
    static std::string Name(const detail::Core&) { return "string"; }
};

// Byte buffers travel as Lua strings holding those bytes.
template <>
struct Stack<std::vector<uint8_t>> {
    static void Push(lua_State* L, const std::vector<uint8_t>& bytes) {
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static std::vector<uint8_t> Get(lua_State* L, int index) {
        const std::string_view text = detail::CheckedString(L, index);
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    static int Check(lua_State* L, int index) { return detail::ScoreString(L, index); }
    static std::string Name(const detail::Core&) { return "string"; }
};

template <>
struct Stack<std::span<const uint8_t>> {
    static void Push(lua_State* L, std::span<const uint8_t> bytes) {
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static std::span<const uint8_t> Get(lua_State* L, int index) {
        const std::string_view text = detail::CheckedString(L, index);
        return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    }
    static int Check(lua_State* L, int index) { return detail::ScoreString(L, index); }
    static std::string Name(const detail::Core&) { return "string"; }
};

template <>
struct Stack<std::span<uint8_t>> {
    static void Push(lua_State* L, std::span<uint8_t> bytes) {
        Stack<std::span<const uint8_t>>::Push(L, bytes);
    }
    static std::string Name(const detail::Core&) { return "string"; }
};

// An optional value is nil when absent; as the last parameters of a function they may be left
// out.
template <class T>
struct Stack<std::optional<T>> {
    static constexpr bool kOptional = true;
    static void Push(lua_State* L, const std::optional<T>& value) {
        if (value) {
            lua::Push(L, *value);
        } else {
            lua_pushnil(L);
        }
    }
    static std::optional<T> Get(lua_State* L, int index) {
        if (lua_type(L, index) <= LUA_TNIL) {
            return std::nullopt;
        }
        return Stack<T>::Get(L, index);
    }
    static int Check(lua_State* L, int index) {
        return lua_type(L, index) <= LUA_TNIL ? 2 : Stack<T>::Check(L, index);
    }
    static std::string Name(const detail::Core& core) { return Stack<T>::Name(core) + "?"; }
};

// Registered classes and enumerations. An object by value is copied into a new shared object
// (engine objects are never copied: their userdata is the object itself); read back it is a
// reference to the object in the userdata.
template <class T, class Enable>
struct Stack {
    static_assert(std::is_class_v<T> || std::is_enum_v<T>,
                  "no Lua conversion for this type: specialise lua::Stack");

    static void Push(lua_State* L, const T& value) {
        if constexpr (std::is_enum_v<T>) {
            lua_pushnumber(L,
                           static_cast<lua_Number>(static_cast<std::underlying_type_t<T>>(value)));
        } else if constexpr (std::is_base_of_v<engine::Object, T>) {
            detail::PushEngineObject(L, const_cast<T*>(&value), nullptr);
        } else {
            static_assert(std::is_copy_constructible_v<T>,
                          "objects that cannot be copied travel as std::shared_ptr");
            detail::PushShared(L, std::make_shared<T>(value));
        }
    }

    static decltype(auto) Get(lua_State* L, int index) {
        if constexpr (std::is_enum_v<T>) {
            using U = std::underlying_type_t<T>;
            return static_cast<T>(Stack<U>::Get(L, index));
        } else {
            void* object = detail::FindObject(L, index, detail::KeyOf<T>(), false).ptr;
            if (!object) {
                detail::ThrowDestroyed(L, index, detail::KeyOf<T>());
            }
            return *static_cast<T*>(object);
        }
    }

    static int Check(lua_State* L, int index) {
        if constexpr (std::is_enum_v<T>) {
            return Stack<std::underlying_type_t<T>>::Check(L, index);
        } else {
            return detail::ScoreObject(L, index, detail::KeyOf<T>(), false);
        }
    }

    static std::string Name(const detail::Core& core);
};

// A pointer may be nil; a destroyed engine object reads as null, since scripts see destroyed
// objects as nil. Only engine objects go out as raw pointers: anything else has no owner.
template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
    using U = std::remove_cv_t<T>;
    static void Push(lua_State* L, T* object) {
        static_assert(std::is_base_of_v<engine::Object, U>,
                      "only engine objects travel as raw pointers; use std::shared_ptr");
        detail::PushEngineObject(L, const_cast<U*>(object), nullptr);
    }
    static T* Get(lua_State* L, int index) {
        return static_cast<T*>(detail::FindObject(L, index, detail::KeyOf<U>(), true).ptr);
    }
    static int Check(lua_State* L, int index) {
        return detail::ScoreObject(L, index, detail::KeyOf<U>(), true);
    }
    static std::string Name(const detail::Core& core) { return Stack<U>::Name(core) + "?"; }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
    using U = std::remove_cv_t<T>;
    static void Push(lua_State* L, const std::shared_ptr<T>& object) {
        detail::PushShared(L, object);
    }
    static std::shared_ptr<T> Get(lua_State* L, int index) {
        if constexpr (std::is_base_of_v<ArrayBase, U> && !std::is_same_v<ArrayBase, U>) {
            // Arrays share one class whatever their element type.
            const auto array = Stack<std::shared_ptr<ArrayBase>>::Get(L, index);
            auto typed = std::dynamic_pointer_cast<U>(array);
            if (array && !typed) {
                detail::ThrowType(L, index, Stack<std::shared_ptr<T>>::Name(detail::CoreOf(L)));
            }
            return typed;
        }
        const detail::Found found = detail::FindObject(L, index, detail::KeyOf<U>(), true);
        if (!found.box || !found.ptr) {
            return nullptr;
        }
        const std::shared_ptr<void>& owner =
            found.box->kind == detail::BoxKind::Shared
                ? static_cast<detail::SharedBox*>(found.box)->owner
                : static_cast<detail::EngineBox*>(found.box)->owner;
        if (!owner) {
            detail::ThrowType(
                L, index, "shared " + detail::ClassLabel(detail::CoreOf(L), detail::KeyOf<U>()));
        }
        return std::shared_ptr<T>(owner, static_cast<T*>(found.ptr));
    }
    static int Check(lua_State* L, int index) {
        return detail::ScoreObject(L, index, detail::KeyOf<U>(), true);
    }
    static std::string Name(const detail::Core& core) {
        if constexpr (std::is_base_of_v<ArrayBase, U> && !std::is_same_v<ArrayBase, U>) {
            return "Array<" + Stack<typename U::Element>::Name(core) + ">?";
        } else {
            return Stack<U>::Name(core) + "?";
        }
    }
};

template <class T>
struct Stack<engine::Ref<T>> {
    static void Push(lua_State* L, const engine::Ref<T>& ref) {
        detail::PushEngineObject(L, const_cast<std::remove_cv_t<T>*>(ref.Get()), nullptr);
    }
    static engine::Ref<T> Get(lua_State* L, int index) {
        return engine::Ref<T>(Stack<T*>::Get(L, index));
    }
    static int Check(lua_State* L, int index) { return Stack<T*>::Check(L, index); }
    static std::string Name(const detail::Core& core) { return Stack<T*>::Name(core); }
};

template <>
struct Stack<Function> {
    static void Push(lua_State* L, const Function& function);
    static Function Get(lua_State* L, int index);
    static int Check(lua_State* L, int index);
    static std::string Name(const detail::Core&) { return "function"; }
};

template <>
struct Stack<Value> {
    static void Push(lua_State* L, const Value& value);
    static Value Get(lua_State* L, int index);
    static int Check(lua_State*, int) { return 1; }
    static std::string Name(const detail::Core&) { return "any"; }
};

// Script functions go wherever C++ takes a callback; nil is an empty callback.
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
    static std::function<R(A...)> Get(lua_State* L, int index);
    static int Check(lua_State* L, int index) {
        const int type = lua_type(L, index);
        return type == LUA_TFUNCTION ? 3 : type <= LUA_TNIL ? 1 : -1;
    }
    static std::string Name(const detail::Core& core) {
        std::string text = "fun(";
        [[maybe_unused]] int i = 0;  // unused for a callback without parameters
        (
            [&] {
                ++i;
                text += (i > 1 ? ", arg" : "arg") + std::to_string(i) + ": " +
                        Stack<detail::Bare<A>>::Name(core);
            }(),
            ...);
        text += ")";
        if constexpr (!std::is_void_v<R>) {
            text += ": " + Stack<detail::Bare<R>>::Name(core);
        }
        return text;
    }
};

// Arrays handed to scripts are Array userdata (see array.h); read back, a parameter takes an
// Array or a 1-based Lua table.
template <class T, class A>
struct Stack<std::vector<T, A>> {
    static void Push(lua_State* L, const std::vector<T, A>& items);
    static std::vector<T, A> Get(lua_State* L, int index);
    static int Check(lua_State* L, int index);
    static std::string Name(const detail::Core& core) {
        return "Array<" + Stack<T>::Name(core) + ">";
    }
};

template <class T, class Enable>
std::string Stack<T, Enable>::Name(const detail::Core& core) {
    if constexpr (std::is_enum_v<T>) {
        const detail::EnumInfo* info = core.FindEnum(detail::KeyOf<T>());
        return info ? info->path : "integer";
    } else {
        return detail::ClassNameOf(core, detail::KeyOf<T>(), "any");
    }
}

namespace detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
DescribeFn DescribeOf() {
    return &Stack<Bare<T>>::Name;
}

}  // namespace detail

template <class T>
void Push(lua_State* L, T&& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, char*> || std::is_same_v<D, const char*>) {
        Stack<const char*>::Push(L, value);
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        lua_pushnil(L);
    } else {
        Stack<D>::Push(L, std::forward<T>(value));
    }
}

}  // namespace lua
