#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

}  // namespace
