/*
 * Checks Lua functions used from C++ and script functions handed to C++ as callbacks. Functions
 * are looked up by path or returned from a chunk, called with C++ values, and their results
 * converted back. The bound static methods either run a callback during the call or keep it for
 * later, which covers both short and long lifetimes. The last cases try handles on a coroutine,
 * after the state is closed, and from another thread, where a dropped reference has to wait for
 * the state's own thread.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lua/class.h"
#include "lua/function.h"
#include "lua/state.h"

namespace {

using ::testing::HasSubstr;

struct Host {
    // Calls back at once, from inside the bound call.
    static void Now(const std::function<void(int)>& callback) { callback(7); }
    static void Poke(const std::function<void()>& callback) { callback(); }
    // Static, so it would outlive the fixture and its state if nothing cleared it.
    static inline std::function<std::string(std::string)> stored;
    static void Store(std::function<std::string(std::string)> callback) {
        stored = std::move(callback);
    }
};

class Functions : public ::testing::Test {
  protected:
    Functions() {
        lua::Class<Host>(state, "Host")
            .StaticFunction("Now", &Host::Now)
            .StaticFunction("Poke", &Host::Poke)
            .StaticFunction("Store", &Host::Store);
    }
    // This body runs before the member `state` is destroyed, so the stored callback lets go of its
    // script function while the state is still open.
    ~Functions() override { Host::stored = nullptr; }

    lua::State state;
};

TEST_F(Functions, CallWithValuesAndReadResults) {
    state.Run(
        "function add(a, b) return a + b end\n"
        "function split(s) return #s, s:upper(), s == 'x' end\n"
        "Game = { OnInitOK = function(...) return select('#', ...) end }\n",
        "fn.lua");
    EXPECT_EQ(state.GetFunction("add").Call<int>(2, 3), 5);
    // The outer parentheses keep the commas of the template arguments from splitting the macro's
    // arguments. For "abc" the script returns 3, "ABC" and false, one for each tuple element.
    EXPECT_EQ((state.GetFunction("split").Call<std::tuple<int, std::string, bool>>("abc")),
              std::make_tuple(3, std::string("ABC"), false));
    // `select('#', ...)` counts nils too, so the nullptr in the middle still makes three
    // arguments.
    EXPECT_EQ(state.GetFunction("Game.OnInitOK").Call<int>(1, nullptr, "x"), 3);
    // A failed look-up gives an invalid handle and does not throw, whether the first or the last
    // part of the path is missing.
    EXPECT_FALSE(state.GetFunction("Game.Missing").IsValid());
    EXPECT_FALSE(state.GetFunction("Nothing.Here").IsValid());
    EXPECT_FALSE(state.GetFunction("Game").IsValid());  // a table, not a function

    // The nil is fourth of five: a count that stopped at the first nil would bring back three
    // values from `echo` below.
    const std::vector<lua::Value> args{1, "two", true, lua::Value(), 4.5};
    const std::vector<lua::Value> results =
        state.GetFunction("split").CallArray(std::vector<lua::Value>{"abc"});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].AsString(), "ABC");
    state.Run("function echo(...) return ... end", "echo.lua");
    const std::vector<lua::Value> echoed = state.GetFunction("echo").CallArray(args);
    ASSERT_EQ(echoed.size(), 5u);
    EXPECT_EQ(echoed[0].AsInteger(), 1);
    EXPECT_EQ(echoed[1].AsString(), "two");
    EXPECT_TRUE(echoed[2].AsBoolean());
    EXPECT_TRUE(echoed[3].IsNil());
    EXPECT_EQ(echoed[4].AsNumber(), 4.5);
    EXPECT_EQ(state.Top(), 0);
}

TEST_F(Functions, ErrorsComeBackAsLuaErrorsAndLeaveTheStackClean) {
    state.Run(
        "function fail(x)\n"
        "  error('bad ' .. tostring(x))\n"
        "end\n"
        "function number() return 'text' end\n",
        "fail.lua");
    try {
        state.GetFunction("fail").Call(1);
        ADD_FAILURE() << "no error";
    } catch (const lua::Error& error) {
        EXPECT_EQ(error.Message(), "fail.lua:2: bad 1");
        EXPECT_THAT(error.Traceback(), HasSubstr("fail.lua:2: in function"));
    }
    try {
        // The script itself succeeds here; it is turning 'text' into an int that fails afterwards.
        // The whole of what() is compared, so this error has neither a script position nor a
        // traceback.
        state.GetFunction("number").Call<int>();
        ADD_FAILURE() << "no error";
    } catch (const lua::Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "bad result #1 of a Lua function (number expected, got string)");
    }
    EXPECT_EQ(state.Top(), 0);
}

TEST_F(Functions, ScriptFunctionsBecomeCppCallbacks) {
    // A failed `assert` in the chunk would leave Run as a lua::Error and fail the test, so the
    // immediate callbacks are checked in Lua itself.
    state.Run(
        "Host.Store(function(s) return s .. '!' end)\n"
        "local seen\n"
        "Host.Now(function(n) seen = n end)\n"
        "assert(seen == 7)\n"
        "local poked = false\n"
        "Host.Poke(function() poked = true end)\n"
        "assert(poked)\n",
        "callback.lua");
    // The chunk has ended and nothing in Lua names the function any more; the stored std::function
    // alone keeps it callable.
    ASSERT_TRUE(Host::stored);
    EXPECT_EQ(Host::stored("hi"), "hi!");

    std::function<int(int, int)> multiply =
        state.Run("return function(a, b) return a * b end", "mul.lua").at(0).AsFunction();
    EXPECT_EQ(multiply(6, 7), 42);

    // Storing does not run the function. Its error comes up only when C++ calls it, outside any
    // bound call, and still arrives as a lua::Error.
    state.Run("Host.Store(function() error('inside') end)", "throw.lua");
    EXPECT_THROW(Host::stored(""), lua::Error);
    // A Lua nil arrives as an empty std::function, which C++ code can test before calling.
    state.Run("Host.Store(nil)", "clear.lua");
    EXPECT_FALSE(Host::stored);
}

TEST_F(Functions, CallbacksFromACoroutineRunOnThatCoroutine) {
    // Calling on another thread than the running one would corrupt LuaJIT's state.
    const std::vector<lua::Value> results = state.Run(
        "local co = coroutine.create(function()\n"
        "  local inside\n"
        "  Host.Now(function() inside = coroutine.running() end)\n"
        "  coroutine.yield(inside)\n"
        "end)\n"
        "local ok, inside = coroutine.resume(co)\n"
        "return ok, inside == co\n",
        "co.lua");
    // The first resume runs up to the yield, which hands out the thread that the callback saw as
    // running.
    EXPECT_TRUE(results.at(0).AsBoolean());
    EXPECT_TRUE(results.at(1).AsBoolean());
}

TEST_F(Functions, HandlesOutliveTheStateAndReleaseSafely) {
    lua::Function function =
        state.Run("return function() return 1 end", "f.lua").at(0).AsFunction();
    // Each handle has its own reference: releasing the copy leaves `function` valid.
    lua::Function copy = function;
    std::function<int()> callback = function;
    EXPECT_EQ(callback(), 1);
    copy.Release();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_THROW(copy.Call(), lua::Error);
    EXPECT_TRUE(function.IsValid());

    state.Close();
    EXPECT_FALSE(function.IsValid());
    try {
        function.Call();
        ADD_FAILURE() << "called a closed state";
    } catch (const lua::Error& error) {
        EXPECT_EQ(error.Message(), "the Lua state has been closed");
    }
    // The std::function was made before the close, yet it notices the closed state and throws as
    // the handle does.
    EXPECT_THROW(callback(), lua::Error);
    function.Release();
    // `callback` drops its reference after the close as it goes out of scope.
}

TEST_F(Functions, DroppedOnAnotherThreadTheReferenceIsReleasedOnTheStateThread) {
    // In Lua 5.1 `__gc` works for userdata but not for tables, hence newproxy. The returned
    // closure holds the proxy as an upvalue, so `collected` turns true only once the closure
    // itself can be collected.
    state.Run(
        "collected = false\n"
        "local proxy = newproxy(true)\n"
        "getmetatable(proxy).__gc = function() collected = true end\n"
        "handle = function() return proxy end\n",
        "proxy.lua");
    auto function = std::make_unique<lua::Function>(state.GetFunction("handle"));
    // With the global gone, the C++ handle holds the last reference to the closure.
    state.Run("handle = nil", "drop.lua");
    // The main thread does not touch the state until the join, so the two threads never use it at
    // once.
    std::thread worker([&] {
        EXPECT_THROW(function->Call(), lua::Error);  // not this thread's state
        function.reset();
    });
    worker.join();
    EXPECT_FALSE(state.GetGlobal("collected").AsBoolean());
    state.Collect();  // drops the pending reference first
    EXPECT_TRUE(state.GetGlobal("collected").AsBoolean());
}

}  // namespace
