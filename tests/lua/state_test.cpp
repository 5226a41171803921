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

}  // namespace
