#pragma once

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/object.h"
#include "lua/array.h"
#include "lua/function.h"
#include "lua/stack.h"

namespace lua {

// Any value a script can be handed or hand back, for heterogeneous argument and result arrays.
// Tables, functions and userdata that come from Lua are held by reference (they go back to Lua
// as the same value); objects made in C++ are pushed by the usual object rules.
class Value {
  public:
    enum class Type { Nil, Boolean, Number, String, Bytes, Table, Function, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : m_data(value) {}
    template <class N,
              std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
    Value(N number) : m_data(static_cast<double>(number)) {}
    Value(std::string text) : m_data(std::move(text)) {}
    Value(std::string_view text) : m_data(std::string(text)) {}
    Value(const char* text) : m_data(std::string(text ? text : "")) {}
    Value(std::vector<uint8_t> bytes) : m_data(Bytes{std::move(bytes)}) {}
    Value(lua::Function function);
    // An array of values, pushed as one Array.
    Value(std::vector<Value> items);
    template <class T>
    Value(std::shared_ptr<T> object);
    template <class T, std::enable_if_t<std::is_base_of_v<engine::Object, T>, int> = 0>
    Value(T* object) : Value(engine::Ref<T>(object)) {}
    template <class T>
    Value(engine::Ref<T> object);

    // The value at `index` of `L`.
    static Value FromStack(lua_State* L, int index);

    Type GetType() const;
    bool IsNil() const { return GetType() == Type::Nil; }

    // Each throws lua::Error when the value is of another type.
    bool AsBoolean() const;
    double AsNumber() const;
    long long AsInteger() const;
    const std::string& AsString() const;
    const std::vector<uint8_t>& AsBytes() const;
    const lua::Function& AsFunction() const;
    // The table or Lua-made object.
    const Reference& AsReference() const;

    // Converts by the Lua read rules (an object from Lua as std::shared_ptr<T>, T* or Ref<T>, a
    // table as std::vector<T>, ...). Throws lua::Error when the value does not fit.
    template <class T>
    T As() const;

    void Push(lua_State* L) const;

    // Lua truthiness: everything but nil and false.
    explicit operator bool() const;

  private:
    struct Bytes {
        std::vector<uint8_t> bytes;
    };
    struct TableRef {
        Reference ref;
    };
    struct ObjectRef {
        Reference ref;
    };
    // An object made in C++: pushed on demand, read back by its exact type.
    struct Native {
        std::function<void(lua_State*)> push;
        detail::TypeKey key = nullptr;
        std::shared_ptr<void> owner;
        void* ptr = nullptr;
    };

    const Reference* Referenced() const;
    // A number as Lua writes it where a string is expected.
    static std::string NumberText(double number);

    std::variant<std::monostate, bool, double, std::string, Bytes, lua::Function, TableRef,
                 ObjectRef, Native>
        m_data;
};

template <class T>
Value::Value(std::shared_ptr<T> object) {
    if (!object) {
        return;
    }
    Native native;
    native.key = detail::KeyOf<T>();
    native.ptr = const_cast<std::remove_cv_t<T>*>(object.get());
    native.owner = std::const_pointer_cast<std::remove_cv_t<T>>(object);
    native.push = [object](lua_State* L) { detail::PushShared(L, object); };
    m_data = std::move(native);
}

template <class T>
Value::Value(engine::Ref<T> object) {
    if (!object) {
        return;
    }
    Native native;
    native.key = detail::KeyOf<T>();
    native.push = [object](lua_State* L) { Stack<engine::Ref<T>>::Push(L, object); };
    m_data = std::move(native);
}

template <class T>
T Value::As() const {
    using B = detail::Bare<T>;
    static_assert(!detail::kIsView<T>, "As returns owning types");
    if constexpr (std::is_same_v<B, Value>) {
        return *this;
    } else {
        if (const auto* native = std::get_if<Native>(&m_data)) {
            if constexpr (detail::IsSharedPtr<B>::value) {
                using E = typename B::element_type;
                if (native->owner && native->key == detail::KeyOf<E>()) {
                    return B(native->owner, static_cast<E*>(native->ptr));
                }
            }
            throw Error("the value is a C++ object of another type");
        }
        if (const Reference* ref = Referenced()) {
            lua_State* L = ref->CallableCore().CallThread();
            detail::TopGuard guard(L, lua_gettop(L));
            ref->Push(L);
            return detail::ReadResult<T>(L, -1, 1);
        }
        if constexpr (std::is_same_v<B, bool>) {
            return AsBoolean();
        } else if constexpr (std::is_arithmetic_v<B>) {
            const double number = AsNumber();
            if constexpr (std::is_integral_v<B>) {
                return detail::ToIntegral<B>(number, 0);
            } else {
                return static_cast<B>(number);
            }
        } else if constexpr (std::is_same_v<B, std::string>) {
            if (const auto* bytes = std::get_if<Bytes>(&m_data)) {
                return std::string(bytes->bytes.begin(), bytes->bytes.end());
            }
            if (const auto* number = std::get_if<double>(&m_data)) {
                return NumberText(*number);
            }
            return AsString();
        } else if constexpr (std::is_same_v<B, std::vector<uint8_t>>) {
            if (const auto* text = std::get_if<std::string>(&m_data)) {
                return std::vector<uint8_t>(text->begin(), text->end());
            }
            return AsBytes();
        } else if constexpr (std::is_same_v<B, lua::Function>) {
            return IsNil() ? lua::Function() : AsFunction();
        } else {
            if (IsNil()) {
                if constexpr (std::is_pointer_v<B> || detail::IsSharedPtr<B>::value ||
                              detail::IsOptional<B>::value) {
                    return B{};
                }
            }
            throw Error("the value cannot be read as the asked type");
        }
    }
}

}  // namespace lua
