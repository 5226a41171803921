/*
 * Checks how C++ vectors and Lua values cross the binding layer in both directions. The fixture
 * registers two small types in a fresh Lua state; tests then set globals, run scripts and compare
 * either the converted results or the exact error text. A vector reaches a script as a zero-based
 * array object, a byte vector as a Lua string, and mixed arguments as lua::Value. Arrays held by
 * shared_ptr stay shared, so writes from a script are visible in C++.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lua/array.h"
#include "lua/class.h"
#include "lua/state.h"
#include "lua/value.h"

namespace {

using ::testing::ElementsAre;

// An element type that is a registered class, so scripts can index an array and then read a field
// of the result.
struct Corner {
    double x = 0;
    double y = 0;
};

// Static functions that receive and return vectors, so that each conversion can be called from a
// script.
struct Sink {
    // Holds the argument of the last successful Take. It is static and not cleared between tests,
    // so a test has to call Take before reading it.
    static inline std::vector<int> received;
    static void Take(std::vector<int> values) { received = std::move(values); }
    static std::vector<Corner> Corners() { return {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; }
    static std::vector<uint8_t> Bytes() { return {0x00, 0xff, 0x41}; }
    static size_t CountBytes(std::span<const uint8_t> bytes) { return bytes.size(); }
};

class Arrays : public ::testing::Test {
  protected:
    // Registration comes first because scripts find Sink by name and corners need their class to
    // be usable in Lua.
    Arrays() {
        lua::Class<Corner>(state, "Corner").Field("x", &Corner::x).Field("y", &Corner::y);
        lua::Class<Sink>(state, "Sink")
            .StaticFunction("Take", &Sink::Take)
            .StaticFunction("Corners", &Sink::Corners)
            .StaticFunction("Bytes", &Sink::Bytes)
            .StaticFunction("CountBytes", &Sink::CountBytes);
    }

    // Evaluates one expression and converts its first result. at(0) throws if the expression
    // returns nothing.
    template <class T = lua::Value>
    T Eval(const std::string& expression) {
        return state.Run("return " + expression, "eval.lua").at(0).As<T>();
    }

    // The chunk name given here is the "arrays.lua:1:" prefix of the expected messages. Code that
    // runs through returns "no error", which then shows up in the failed comparison.
    std::string ErrorOf(const std::string& code) {
        try {
            state.Run(code, "arrays.lua");
        } catch (const lua::Error& error) {
            return error.Message();
        }
        return "no error";
    }

    lua::State state;
};

// Indexes run from 0 to Length - 1, while ToTable yields an ordinary Lua sequence that
// table.concat can join.
TEST_F(Arrays, ArraysAreZeroBasedUserdataWithLengthAndToTable) {
    state.SetGlobal("names", std::vector<std::string>{"a", "b", "c"});
    EXPECT_EQ(Eval<int>("names.Length"), 3);
    EXPECT_EQ(Eval<int>("#names"), 3);
    EXPECT_EQ(Eval<std::string>("names[0] .. names[2]"), "ac");
    EXPECT_EQ(Eval<std::string>("table.concat(names:ToTable(), ',')"), "a,b,c");
    EXPECT_EQ(Eval<std::string>("type(names)"), "userdata");
    EXPECT_EQ(Eval<std::string>("tostring(names)"), "Array<string>: Length 3");
    // Corner 2 is (1, 1) and corner 3 is (0, 1), so x of the first and y of the second give "1,1".
    EXPECT_EQ(Eval<std::string>("Sink.Corners()[2].x .. ',' .. Sink.Corners()[3].y"), "1,1");

    // Reading or writing outside the bounds raises an error instead of giving nil or growing the
    // array, and a fractional index is not rounded.
    const std::pair<const char*, const char*> failures[] = {
        {"local x = names[3]", "arrays.lua:1: index 3 is outside the array (Length 3)"},
        {"local x = names[-1]", "arrays.lua:1: index -1 is outside the array (Length 3)"},
        {"local x = names[0.5]", "arrays.lua:1: index 0.5 is outside the array (Length 3)"},
        {"names[3] = 'd'", "arrays.lua:1: index 3 is outside the array (Length 3)"},
        {"names.Length = 1",
         "arrays.lua:1: an Array has no field 'Length' to set; elements are "
         "set by number"},
    };
    for (const auto& [code, message] : failures) {
        EXPECT_EQ(ErrorOf(code), message) << code;
    }
    EXPECT_EQ(Eval<int>("names.Length"), 3);
}

TEST_F(Arrays, SharedArraysShowScriptWritesToCpp) {
    auto numbers = std::make_shared<lua::Array<int>>(std::vector<int>{1, 2, 3});
    state.SetGlobal("numbers", numbers);
    state.Run("numbers[1] = 20", "write.lua");
    EXPECT_THAT(numbers->Items(), ElementsAre(1, 20, 3));
    // Reading the global back gives the very same object and not a copy of its elements.
    EXPECT_EQ(state.GetGlobal("numbers").As<std::shared_ptr<lua::Array<int>>>(), numbers);
    // The element type is part of the array's type, so an int array does not pass for a string
    // array.
    EXPECT_THROW(state.GetGlobal("numbers").As<std::shared_ptr<lua::Array<std::string>>>(),
                 lua::Error);
    EXPECT_EQ(ErrorOf("numbers[0] = 'x'"),
              "arrays.lua:1: bad value for element 0 (number expected, got string)");
    EXPECT_THAT(numbers->Items(), ElementsAre(1, 20, 3));
}

TEST_F(Arrays, VectorParametersTakeArraysAndTables) {
    state.SetGlobal("numbers", std::vector<int>{4, 5});
    state.Run("Sink.Take(numbers)", "array.lua");
    EXPECT_THAT(Sink::received, ElementsAre(4, 5));
    state.Run("Sink.Take({7, 8, 9})", "table.lua");
    EXPECT_THAT(Sink::received, ElementsAre(7, 8, 9));
    state.SetGlobal("names", std::vector<std::string>{"x"});
    // Errors count elements the way the container does: an array from 0, so its first element is
    // element 0, but a Lua table from 1, so 'two' is element 2.
    EXPECT_EQ(ErrorOf("Sink.Take(names)"),
              "arrays.lua:1: bad argument #1 to 'Take' (element 0: number expected, got string)");
    EXPECT_EQ(ErrorOf("Sink.Take({1, 'two'})"),
              "arrays.lua:1: bad argument #1 to 'Take' (element 2: number expected, got string)");
    EXPECT_EQ(ErrorOf("Sink.Take(5)"),
              "arrays.lua:1: bad argument #1 to 'Take' (Array or table expected, got number)");
}

TEST_F(Arrays, ByteBuffersTravelAsLuaStrings) {
    EXPECT_EQ(Eval<std::string>("type(Sink.Bytes())"), "string");
    EXPECT_EQ(Eval<int>("#Sink.Bytes()"), 3);
    // Lua string positions start at 1, so this is the second byte, and it arrives as 255 and not
    // as a negative number.
    EXPECT_EQ(Eval<int>("Sink.Bytes():byte(2)"), 0xff);
    // The script sees the escape \0 inside the string. All three bytes must arrive, so the length
    // cannot come from a search for a terminating zero.
    EXPECT_EQ(Eval<int>("Sink.CountBytes('a\\0b')"), 3);
    state.SetGlobal("raw", std::vector<uint8_t>{'h', 0, 'i'});
    EXPECT_EQ(Eval<std::vector<uint8_t>>("raw"), (std::vector<uint8_t>{'h', 0, 'i'}));
}

TEST_F(Arrays, ValuesCarryHeterogeneousArguments) {
    auto corner = std::make_shared<Corner>();
    corner->x = 2;
    // The empty Value stands for nil but still occupies a place, which is why Length is 4 below.
    const lua::Value array(std::vector<lua::Value>{1, "two", corner, lua::Value()});
    state.Run(
        "function describe(args)\n"
        "  return args.Length, args[0], args[1], args[2].x, args[3] == nil\n"
        "end\n"
        "function identity(...) return ... end\n",
        "values.lua");
    // The span holds one Value, so the function gets the array as a single argument and not as
    // four.
    const std::vector<lua::Value> results = state.GetFunction("describe").CallArray({&array, 1});
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].AsInteger(), 4);
    EXPECT_EQ(results[1].AsInteger(), 1);
    EXPECT_EQ(results[2].AsString(), "two");
    EXPECT_EQ(results[3].AsNumber(), 2);
    EXPECT_TRUE(results[4].AsBoolean());

    // Tables, functions and objects from Lua go back as the same values.
    state.Run("t = {}; f = function() end", "same.lua");
    const std::vector<lua::Value> args{state.GetGlobal("t"), state.GetGlobal("f"),
                                       lua::Value(corner)};
    EXPECT_EQ(args[0].GetType(), lua::Value::Type::Table);
    EXPECT_EQ(args[1].GetType(), lua::Value::Type::Function);
    EXPECT_EQ(args[2].GetType(), lua::Value::Type::Object);
    const std::vector<lua::Value> back = state.GetFunction("identity").CallArray(args);
    state.SetGlobal("t2", back[0]);
    state.SetGlobal("f2", back[1]);
    state.SetGlobal("c2", back[2]);
    state.SetGlobal("c3", corner);
    // rawequal bypasses metamethods and tests identity. c3 was pushed separately from the same
    // shared_ptr and still equals c2, so one C++ object keeps one Lua identity.
    EXPECT_TRUE(Eval<bool>("rawequal(t, t2) and rawequal(f, f2) and rawequal(c2, c3)"));
    EXPECT_EQ(back[2].As<std::shared_ptr<Corner>>(), corner);
    EXPECT_EQ(args[2].As<std::shared_ptr<Corner>>(), corner);
    // Asking a Value for a type it does not hold throws instead of returning a null pointer or
    // zero.
    EXPECT_THROW(back[0].As<std::shared_ptr<Corner>>(), lua::Error);
    EXPECT_THROW(lua::Value("text").AsNumber(), lua::Error);
}

}  // namespace
