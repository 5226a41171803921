#pragma once

#include <lua.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lua/stack.h"

namespace lua {

// The one representation of arrays that C++ hands to scripts: a userdata with `Length`,
// 0-based indexing (`a[0]`, `a[i] = v`) and `ToTable()` for a 1-based Lua table. An index
// outside [0, Length) is an error, never a read or write out of bounds.
class ArrayBase {
  public:
    virtual ~ArrayBase() = default;
    virtual size_t Length() const = 0;
    virtual void PushElement(lua_State* L, size_t index) const = 0;
    // Stores the Lua value at `valueIndex`; throws detail::ArgError when it does not fit.
    virtual void SetElement(lua_State* L, size_t index, int valueIndex) = 0;
    virtual std::string ElementName(const detail::Core& core) const = 0;
};

// Shared with the script when pushed as std::shared_ptr<Array<T>>, so C++ sees what the script
// stores; a pushed std::vector<T> is copied into a new one.
template <class T>
class Array final : public ArrayBase {
  public:
    using Element = T;

    Array() = default;
    explicit Array(std::vector<T> items) : m_items(std::move(items)) {}

    std::vector<T>& Items() { return m_items; }
    const std::vector<T>& Items() const { return m_items; }

    size_t Length() const override { return m_items.size(); }
    void PushElement(lua_State* L, size_t index) const override {
        lua::Push(L, static_cast<const T&>(m_items.at(index)));
    }
    void SetElement(lua_State* L, size_t index, int valueIndex) override {
        m_items.at(index) = Stack<T>::Get(L, valueIndex);
    }
    std::string ElementName(const detail::Core& core) const override {
        return Stack<T>::Name(core);
    }

  private:
    std::vector<T> m_items;
};

namespace detail {
int AbsoluteIndex(lua_State* L, int index);
[[noreturn]] void ThrowElement(int index, size_t element, const ArgError& error);
}  // namespace detail

template <class T, class A>
void Stack<std::vector<T, A>>::Push(lua_State* L, const std::vector<T, A>& items) {
    detail::PushShared(L, std::make_shared<Array<T>>(std::vector<T>(items.begin(), items.end())));
}

template <class T, class A>
std::vector<T, A> Stack<std::vector<T, A>>::Get(lua_State* L, int index) {
    index = detail::AbsoluteIndex(L, index);
    std::vector<T, A> items;
    if (lua_type(L, index) == LUA_TTABLE) {
        const size_t length = lua_objlen(L, index);
        items.reserve(length);
        for (size_t i = 1; i <= length; ++i) {
            lua_rawgeti(L, index, static_cast<int>(i));
            try {
                items.push_back(Stack<T>::Get(L, -1));
            } catch (const detail::ArgError& error) {
                lua_settop(L, -2);
                detail::ThrowElement(index, i, error);
            }
            lua_settop(L, -2);
        }
        return items;
    }
    if (detail::ScoreObject(L, index, detail::KeyOf<ArrayBase>(), false) < 0) {
        detail::ThrowType(L, index, "Array or table");
    }
    const auto* array = static_cast<const ArrayBase*>(
        detail::FindObject(L, index, detail::KeyOf<ArrayBase>(), false).ptr);
    if (const auto* typed = dynamic_cast<const Array<T>*>(array)) {
        return std::vector<T, A>(typed->Items().begin(), typed->Items().end());
    }
    items.reserve(array->Length());
    for (size_t i = 0; i < array->Length(); ++i) {
        array->PushElement(L, i);
        try {
            items.push_back(Stack<T>::Get(L, -1));
        } catch (const detail::ArgError& error) {
            lua_settop(L, -2);
            detail::ThrowElement(index, i, error);
        }
        lua_settop(L, -2);
    }
    return items;
}

template <class T, class A>
int Stack<std::vector<T, A>>::Check(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TTABLE) {
        return 2;
    }
    return detail::ScoreObject(L, index, detail::KeyOf<ArrayBase>(), false);
}

}  // namespace lua
