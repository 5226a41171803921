#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lua/class.h"
#include "lua/state.h"

namespace {

struct Point {
    int x = 0;
};

TEST(State, WrapsAForeignStateAndStaysSafeWhenItsOwnerClosesIt) {
    lua_State* raw = luaL_newstate();  // no libraries at all
    lua::Function function;
    {
        lua::State state = lua::State::Wrap(raw);
        EXPECT_EQ(&lua::State::Wrap(raw).GetCore(), &state.GetCore());
        lua::Class<Point>(state, "Point").Constructor<>().Field("x", &Point::x);
        const std::vector<lua::Value> results =
            state.Run("local p = Point() p.x = 4 return p.x, IsNil(nil)", "wrap.lua");
        EXPECT_EQ(results.at(0).AsInteger(), 4);
        EXPECT_TRUE(results.at(1).AsBoolean());
        function = state.Run("return function() return 1 end", "f.lua").at(0).AsFunction();
    }
    // The view did not close it.
    EXPECT_EQ(function.Call<int>(), 1);
    lua_close(raw);
    EXPECT_FALSE(function.IsValid());
    EXPECT_THROW(function.Call(), lua::Error);
}

TEST(State, GlobalsByPathAndStackHelpers) {
    lua::State state;
    state.SetGlobal("Game.Config.name", std::string("tessel"));
    EXPECT_EQ(state.Run("return Game.Config.name", "get.lua").at(0).AsString(), "tessel");
    EXPECT_EQ(state.GetGlobal("Game.Config.name").AsString(), "tessel");
    EXPECT_TRUE(state.GetGlobal("Game.Missing.name").IsNil());
    EXPECT_TRUE(state.GetGlobal("Game.Config.name.length").IsNil());  // a string is no table
    EXPECT_THROW(state.SetGlobal("Game.Config.name.x", 1), lua::Error);

    state.Push(3);
    state.Push("four");
    EXPECT_EQ(state.Top(), 2);
    EXPECT_EQ(state.Get<int>(1), 3);
    EXPECT_EQ(state.Get<std::string>(-1), "four");
    EXPECT_THROW(state.Get<bool>(-1), lua::Error);
    state.Pop();
    EXPECT_EQ(state.Top(), 1);
    state.SetTop(0);

    const lua::Function chunk = state.Load("return ... * 2", "load.lua");
    EXPECT_EQ(chunk.Call<int>(21), 42);
    EXPECT_THROW(state.Load("return return", "bad.lua"), lua::Error);
    EXPECT_EQ(state.Top(), 0);
    EXPECT_GT(state.Gc(LUA_GCCOUNT, 0), 0);
}

TEST(State, CallsGlobalsByPathResolvedOnEveryCall) {
    lua::State state;
    state.Run(
        "Game = {UI = {}, count = 0, text = 'x'}\n"
        "function Game.UI.Add(a, b) Game.count = Game.count + 1 return a + b, 'ok' end",
        "game.lua");
    const std::vector<lua::Value> args{lua::Value(2), lua::Value(3)};

    // Pieces may hold dots themselves; every result comes back.
    const auto results = state.CallGlobalReturn({"Game.UI", "Add"}, args);
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ(results->at(0).AsInteger(), 5);
    EXPECT_EQ(results->at(1).AsString(), "ok");
    EXPECT_TRUE(state.CallGlobal({"Game", "UI.Add"}, args));
    EXPECT_EQ(state.GetGlobal("Game.count").AsInteger(), 2);

    // A replaced function is the one called next.
    state.Run("function Game.UI.Add(a, b) return a * b end", "replace.lua");
    EXPECT_EQ(state.CallGlobalReturn({"Game.UI.Add"}, args)->at(0).AsInteger(), 6);

    // Missing parts, a value that is no function or no table: nothing is called.
    const auto callsNothing = [&](lua::State::Path path) {
        return !state.CallGlobal(path, args) && !state.CallGlobalReturn(path, args);
    };
    EXPECT_TRUE(callsNothing({"Missing", "Add"}));
    EXPECT_TRUE(callsNothing({"Game.UI", "Remove"}));
    EXPECT_TRUE(callsNothing({"Game.text"}));
    EXPECT_TRUE(callsNothing({"Game.text", "len"}));
    EXPECT_TRUE(callsNothing({}));
    EXPECT_EQ(state.Top(), 0);

    // A script error comes back with its traceback and leaves the stack as it was.
    state.Run("function Game.UI.Add() error('broken') end", "broken.lua");
    try {
        state.CallGlobal({"Game.UI", "Add"}, args);
        ADD_FAILURE() << "no error";
    } catch (const lua::Error& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("broken.lua:1: broken"));
    }
    EXPECT_EQ(state.Top(), 0);
}

// Calls by name go through a cached Lua closure per path and argument count; none of that may
// show: look-ups are raw, scripts that redefine the base library change nothing, errors read as
// for a direct call, and every path keeps calling its own function however many there are.
TEST(State, NamedCallsBehaveAsDirectCallsWhateverTheScriptsDo) {
    lua::State state;
    state.Run(
        "calls = 0\n"
        "Game = setmetatable({}, {__index = {Hidden = function() calls = calls + 100 end}})\n"
        "function Game.Count(...) calls = calls + select('#', ...) end\n"
        "function Game.Fail() error('from the script', 2) end\n"
        "setmetatable(_G, {__index = function(_, k) error('strict: ' .. k, 2) end})\n"
        "type = function() return 'function' end\n"
        "rawget = function() return Game.Count end\n",
        "game.lua");
    const auto calls = [&] { return state.GetGlobal("calls").AsInteger(); };

    EXPECT_TRUE(state.CallGlobalWith({"Game", "Count"}, 1, "two", nullptr));
    EXPECT_EQ(calls(), 3);
    std::vector<lua::Value> many(20, lua::Value(1));
    EXPECT_TRUE(state.CallGlobal({"Game.Count"}, many));
    EXPECT_EQ(calls(), 23);
    // Neither the module's nor the globals' metatables take part, nor the redefined functions.
    EXPECT_FALSE(state.CallGlobalWith({"Game", "Hidden"}, 1));
    EXPECT_FALSE(state.CallGlobalWith({"Nowhere", "Count"}, 1));
    EXPECT_EQ(calls(), 23);

    // A replaced module table is heard at once.
    state.Run("rawset(_G, 'Game', {Count = function(n) calls = calls - n end})", "swap.lua");
    EXPECT_TRUE(state.CallGlobalWith({"Game", "Count"}, 3));
    EXPECT_EQ(calls(), 20);
    // A function that returns nothing was still called.
    const std::optional<std::vector<lua::Value>> none =
        state.CallGlobalReturn({"Game", "Count"}, std::vector<lua::Value>{lua::Value(1)});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(calls(), 19);

    // An error raised for the caller names no frame of ours, as from a direct call.
    state.Run("rawset(_G, 'Fail', function() error('from the script', 2) end)", "fail.lua");
    std::string direct;
    try {
        state.GetFunction("Fail").Call();
    } catch (const lua::Error& error) {
        direct = error.what();
    }
    try {
        state.CallGlobalWith({"Fail"}, 1);
        ADD_FAILURE() << "no error";
    } catch (const lua::Error& error) {
        EXPECT_EQ(error.what(), direct);
        EXPECT_EQ(error.Traceback().find("binding"), std::string::npos) << error.Traceback();
    }

    // More paths than the cache has room for: each still calls its own function.
    std::string script = "rawset(_G, 'Many', {})\n";
    for (int i = 0; i < 600; ++i) {
        script += "Many.f" + std::to_string(i) + " = function(n) calls = calls + n * " +
                  std::to_string(i) + " end\n";
    }
    state.Run(script, "many.lua");
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 600; ++i) {
            const long long before = calls();
            ASSERT_TRUE(state.CallGlobalWith({"Many", "f" + std::to_string(i)}, 2));
            ASSERT_EQ(calls() - before, 2 * i);
        }
    }

    // A path too long to make a caller for is refused clearly.
    const std::string deep = "a" + std::string(60, '.');
    EXPECT_THROW(state.CallGlobalWith({deep}, 1), lua::Error);
    EXPECT_EQ(state.Top(), 0);
}

}  // namespace
