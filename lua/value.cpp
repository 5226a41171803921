/*
 * Converts between Lua stack values and a C++ variant that can hold any of them. FromStack copies
 * booleans, numbers and strings, and keeps tables, functions and other objects as references,
 * which Push hands back to Lua as the same value. Objects made in C++ are stored as Native and
 * reach Lua through their own push closure. The As... getters are strict about the held type and
 * throw through Mismatch; the looser conversions are in the As template.
 */
#include "lua/value.h"

#include <charconv>
#include <string>

namespace lua {

namespace {
const char* TypeName(Value::Type type) {
    switch (type) {
        case Value::Type::Nil:
            return "nil";
        case Value::Type::Boolean:
            return "a boolean";
        case Value::Type::Number:
            return "a number";
        case Value::Type::String:
            return "a string";
        case Value::Type::Bytes:
            return "bytes";
        case Value::Type::Table:
            return "a table";
        case Value::Type::Function:
            return "a function";
        case Value::Type::Object:
            return "an object";
    }
    return "?";
}
}  // namespace

Value::Value(lua::Function function) {
    // An invalid handle leaves the value nil, so AsFunction then throws instead of returning an
    // empty function.
    if (function.IsValid()) {
        m_data = std::move(function);
    }
}

Value::Value(std::vector<Value> items) {
    auto array = std::make_shared<Array<Value>>(std::move(items));
    Native native;
    native.key = detail::KeyOf<Array<Value>>();
    native.ptr = array.get();
    // Both owner and the push closure share the array, which keeps ptr valid while this value or a
    // copy of it lives.
    native.owner = array;
    native.push = [array](lua_State* L) { detail::PushShared(L, array); };
    m_data = std::move(native);
}

Value Value::FromStack(lua_State* L, int index) {
    Value value;
    // Goes by the actual type, not by what Lua could convert, so the string "12" stays a string.
    // An index past the top gives nil.
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            break;
        case LUA_TBOOLEAN:
            value.m_data = lua_toboolean(L, index) != 0;
            break;
        case LUA_TNUMBER:
            value.m_data = static_cast<double>(lua_tonumber(L, index));
            break;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            // The explicit length keeps zero bytes inside the string.
            value.m_data = std::string(text, length);
            break;
        }
        case LUA_TTABLE:
            value.m_data = TableRef{Reference(L, index)};
            break;
        case LUA_TFUNCTION:
            value.m_data = lua::Function(L, index);
            break;
        default:
            // Userdata and coroutines, among others, are held by reference here.
            value.m_data = ObjectRef{Reference(L, index)};
            break;
    }
    return value;
}

Value::Type Value::GetType() const {
    // The numbers are positions in m_data's variant and must change with it. They differ from the
    // order of Type: a function is alternative 5 and a table 6, while Type lists Table first. Both
    // ObjectRef and Native report Object.
    switch (m_data.index()) {
        case 0:
            return Type::Nil;
        case 1:
            return Type::Boolean;
        case 2:
            return Type::Number;
        case 3:
            return Type::String;
        case 4:
            return Type::Bytes;
        case 5:
            return Type::Function;
        case 6:
            return Type::Table;
        default:
            return Type::Object;
    }
}

namespace {
// TypeName supplies the article, giving "the value is not a number (it is a string)".
[[noreturn]] void Mismatch(const char* wanted, Value::Type actual) {
    throw Error(std::string("the value is not ") + wanted + " (it is " + TypeName(actual) + ")");
}
}  // namespace

bool Value::AsBoolean() const {
    if (const auto* value = std::get_if<bool>(&m_data)) {
        return *value;
    }
    Mismatch("a boolean", GetType());
}

double Value::AsNumber() const {
    if (const auto* value = std::get_if<double>(&m_data)) {
        return *value;
    }
    Mismatch("a number", GetType());
}

long long Value::AsInteger() const {
    // A non-number already throws in AsNumber. The value is held as a double, so integers beyond
    // 2^53 may have been rounded before they get here.
    return detail::ToIntegral<long long>(AsNumber(), 0);
}

const std::string& Value::AsString() const {
    // Numbers are not converted here, unlike in As<std::string>. The reference points into this
    // value and ends with it.
    if (const auto* value = std::get_if<std::string>(&m_data)) {
        return *value;
    }
    Mismatch("a string", GetType());
}

const std::vector<uint8_t>& Value::AsBytes() const {
    if (const auto* value = std::get_if<Bytes>(&m_data)) {
        return value->bytes;
    }
    Mismatch("bytes", GetType());
}

const lua::Function& Value::AsFunction() const {
    if (const auto* value = std::get_if<lua::Function>(&m_data)) {
        return *value;
    }
    Mismatch("a function", GetType());
}

const Reference& Value::AsReference() const {
    // Functions pass as well, since Referenced covers them; a C++ object does not.
    if (const Reference* ref = Referenced()) {
        return *ref;
    }
    Mismatch("a table or a Lua object", GetType());
}

// Null for plain data and for Native. As uses this to choose between reading through the Lua stack
// and converting the stored data directly.
const Reference* Value::Referenced() const {
    if (const auto* table = std::get_if<TableRef>(&m_data)) {
        return &table->ref;
    }
    if (const auto* object = std::get_if<ObjectRef>(&m_data)) {
        return &object->ref;
    }
    if (const auto* function = std::get_if<lua::Function>(&m_data)) {
        return function;
    }
    return nullptr;
}

void Value::Push(lua_State* L) const {
    std::visit(
        [L](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                lua_pushnil(L);
            } else if constexpr (std::is_same_v<T, bool>) {
                lua_pushboolean(L, value);
            } else if constexpr (std::is_same_v<T, double>) {
                lua_pushnumber(L, value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                lua_pushlstring(L, value.data(), value.size());
            } else if constexpr (std::is_same_v<T, Bytes>) {
                Stack<std::vector<uint8_t>>::Push(L, value.bytes);
            } else if constexpr (std::is_same_v<T, lua::Function>) {
                value.Push(L);
            } else if constexpr (std::is_same_v<T, Native>) {
                value.push(L);
            } else {
                // TableRef and ObjectRef are what is left; a new alternative without a branch of
                // its own must also have a ref member.
                value.ref.Push(L);
            }
        },
        m_data);
}

Value::operator bool() const {
    if (const auto* value = std::get_if<bool>(&m_data)) {
        return *value;
    }
    // As in Lua, 0 and the empty string count as true.
    return !IsNil();
}

std::string Value::NumberText(double number) {
    // Lua's "%.14g", without the C locale.
    char text[32];
    // At 14 digits the longest texts, such as "-1.2345678901235e-308" with 21 characters, fit the
    // buffer. 3.0 gives "3" and 1e15 gives "1e+15".
    const auto result =
        std::to_chars(text, text + sizeof text, number, std::chars_format::general, 14);
    // std::to_chars writes no terminator, so the end comes from result.ptr.
    return std::string(text, result.ptr);
}

void Stack<Value>::Push(lua_State* L, const Value& value) {
    value.Push(L);
}

Value Stack<Value>::Get(lua_State* L, int index) {
    // Nothing is rejected by type, because FromStack has a case for whatever Lua type it meets.
    return Value::FromStack(L, index);
}

}  // namespace lua
