#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Tessel {

// A JSON value as the reader makes it and the writer takes it: null, boolean, number (always a
// double), text (UTF-8), array, object, and the text-to-text map that the writer prints in its
// one-line dictionary form (the reader never makes one).
//
// Objects are std::map, so keys are unique (a repeated key keeps the last value) and objects are
// written in byte order of their keys, the same every time.
class JsonValue {
    template <class T>
    static constexpr bool IsCharacter =
        std::is_same_v<T, char> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
        std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>;

  public:
    enum class Type { Null, Bool, Number, String, Array, Object, StringMap };

    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue, std::less<>>;
    using StringMap = std::map<std::string, std::string, std::less<>>;
    // The alternatives in the order of Type.
    using Variant =
        std::variant<std::nullptr_t, bool, double, std::string, Array, Object, StringMap>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    // Exactly bool, so that pointers do not turn into booleans.
    template <class T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
    JsonValue(T value) : m_value(value) {}
    // Every number is held as a double.
    template <class T,
              std::enable_if_t<
                  std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !IsCharacter<T>, int> = 0>
    JsonValue(T value) : m_value(static_cast<double>(value)) {}
    // A single character is a one-character text.
    JsonValue(char value) : m_value(std::string(1, value)) {}
    JsonValue(char32_t value);
    JsonValue(std::string value) : m_value(std::move(value)) {}
    JsonValue(std::string_view value) : m_value(std::string(value)) {}
    JsonValue(const char* value) : m_value(std::string(value)) {}
    JsonValue(Array value) : m_value(std::move(value)) {}
    JsonValue(Object value) : m_value(std::move(value)) {}
    JsonValue(StringMap value) : m_value(std::move(value)) {}

    Type GetType() const { return static_cast<Type>(m_value.index()); }
    bool IsNull() const { return GetType() == Type::Null; }
    bool IsBool() const { return GetType() == Type::Bool; }
    bool IsNumber() const { return GetType() == Type::Number; }
    bool IsString() const { return GetType() == Type::String; }
    bool IsArray() const { return GetType() == Type::Array; }
    bool IsObject() const { return GetType() == Type::Object; }
    bool IsStringMap() const { return GetType() == Type::StringMap; }

    // The value as that type; engine::ArgumentError when it is another.
    bool AsBool() const;
    double AsNumber() const;
    const std::string& AsString() const;
    const Array& AsArray() const;
    Array& AsArray();
    const Object& AsObject() const;
    Object& AsObject();
    const StringMap& AsStringMap() const;

    const Variant& Value() const { return m_value; }
    Variant& Value() { return m_value; }

    friend bool operator==(const JsonValue& a, const JsonValue& b);

  private:
    Variant m_value;
};

// A small JSON reader and writer with the tolerances of its text producers: the reader accepts
// missing, repeated and trailing commas, keeps \uXXXX escapes as the HTML reference "&#xXXXX;",
// and drops unknown escapes.
//
// The reader counts positions in 16-bit characters (UTF-16 code units of the UTF-8 input). The
// writer escapes every character outside printable ASCII as \uXXXX, so such text comes back from
// the reader as references. The last-decode state belongs to the calling thread.
class JsonSupport {
  public:
    JsonSupport() = delete;

    static constexpr int TOKEN_NONE = 0;
    static constexpr int TOKEN_CURLY_OPEN = 1;
    static constexpr int TOKEN_CURLY_CLOSE = 2;
    static constexpr int TOKEN_SQUARED_OPEN = 3;
    static constexpr int TOKEN_SQUARED_CLOSE = 4;
    static constexpr int TOKEN_COLON = 5;
    static constexpr int TOKEN_COMMA = 6;
    static constexpr int TOKEN_STRING = 7;
    static constexpr int TOKEN_NUMBER = 8;
    static constexpr int TOKEN_TRUE = 9;
    static constexpr int TOKEN_FALSE = 10;
    static constexpr int TOKEN_NULL = 11;

    // Initial capacity of the writer's text.
    static constexpr size_t BUILDER_CAPACITY = 2000;

    // Arrays and objects nested deeper than this fail the decode (error index at the bracket
    // that goes too deep) and the encode, instead of exhausting the stack.
    static constexpr int MAX_DEPTH = 512;

    // One value from the start of the text; what follows it is ignored. Failure gives nullopt
    // and records the 16-bit index where reading stopped. A number run that is not a number,
    // or too large for a double, throws engine::FormatError and records no index (one too small
    // reads as 0).
    static std::optional<JsonValue> jsonDecode(std::string_view json);
    // nullopt when a value cannot be written (a number that is not finite, nesting deeper than
    // MAX_DEPTH).
    static std::optional<std::string> jsonEncode(const JsonValue& json);

    static bool lastDecodeSuccessful() { return lastErrorIndex == -1; }
    static int32_t getLastErrorIndex() { return lastErrorIndex; }
    // The last decoded text from 5 characters before the error to 15 after it (as far as the
    // text goes), as UTF-8; empty after a successful decode.
    static std::string getLastErrorSnippet();

  private:
    static inline thread_local int32_t lastErrorIndex = -1;
    static inline thread_local std::string lastDecode;
};

// A named user-interface configuration as the server sends it: the name and its JSON text.
struct JsonDataUtils {
    std::string uiName;
    std::string jsonString;
};

}  // namespace Tessel
