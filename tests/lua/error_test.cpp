/*
 * Checks how errors pass between scripts and bound C++ methods, and what text they carry on the
 * way. A fixture binds a small integer queue, runs a chunk that fails, and hands the caught
 * lua::Error back so that its message and traceback can be compared. A static count of live probes
 * tells whether the frame of a throwing method was gone by the time a Lua handler ran. Chunk names
 * and the line breaks inside the script strings are part of the expectations, because messages
 * quote both.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "lua/class.h"
#include "lua/state.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Counts lives of a C++ object inside a bound call, to see when its frame unwinds.
struct Probe {
    // Shared by all cases and never reset, so each constructed probe must be destroyed for a later
    // check against 0 to mean anything.
    static inline int alive = 0;
    Probe() { ++alive; }
    ~Probe() { --alive; }
    // An implicit copy would not raise the count, yet its destructor would lower it, so copying is
    // ruled out.
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
};

class Packet {
  public:
    void writeInt(int32_t value) { m_values.push_back(value); }
    int32_t readInt() {
        // Created before the check for an empty queue, so that it is alive when the exception is
        // thrown and only unwinding can bring the count back down.
        Probe probe;
        if (m_values.empty()) {
            throw engine::EndOfStreamError("Invalid Length , Current Length:0");
        }
        const int32_t value = m_values.front();
        // Values leave from the front, in the order in which writeInt added them.
        m_values.erase(m_values.begin());
        return value;
    }

  private:
    std::vector<int32_t> m_values;
};

// Every case runs with the methods bound both ways: member pointers kept at run time, and
// functions fixed at compile time, whose closures take a shorter way for the common case.
class Errors : public ::testing::TestWithParam<bool> {
  protected:
    Errors() {
        lua::Class<Packet> packet(state, "Packet");
        packet.Constructor<>();
        // Both branches must register the same names, because the expected messages quote them
        // whichever way the methods are bound.
        if (GetParam()) {
            packet.Function<&Packet::writeInt>("writeInt").Function<&Packet::readInt>("readInt");
        } else {
            packet.Function("writeInt", &Packet::writeInt).Function("readInt", &Packet::readInt);
        }
        // Lets a message handler written in Lua read the count while the error is still being
        // handled.
        lua::Class<Probe>(state, "Probe").StaticFunction("Alive", [] { return Probe::alive; });
    }

    // The error a chunk raises.
    lua::Error RunFailing(std::string_view code, std::string_view name) {
        try {
            state.Run(code, name);
        } catch (const lua::Error& error) {
            return error;
        }
        // A chunk that ends normally marks the test as failed but does not stop it; the caller
        // goes on with an empty error.
        ADD_FAILURE() << "no error from " << name;
        return lua::Error("");
    }

    lua::State state;
};

TEST_P(Errors, RuntimeErrorCarriesMessageAndTracebackWithEveryFrame) {
    // `inner` is a local, so its frame is matched only as "in function", while the global `outer`
    // is expected by name. Neither is called as `return f()`, which would replace the calling
    // frame and drop its line.
    const lua::Error error = RunFailing(
        "local function inner()\n"
        "  error('boom')\n"
        "end\n"
        "function outer()\n"
        "  inner()\n"
        "end\n"
        "outer()\n",
        "traceback.lua");
    EXPECT_EQ(error.Message(), "traceback.lua:2: boom");
    EXPECT_THAT(error.Traceback(), StartsWith("stack traceback:"));
    EXPECT_THAT(error.Traceback(), HasSubstr("traceback.lua:2: in function"));
    EXPECT_THAT(error.Traceback(), HasSubstr("traceback.lua:5: in function 'outer'"));
    EXPECT_THAT(error.Traceback(), HasSubstr("traceback.lua:7: in main chunk"));
    EXPECT_THAT(error.what(), HasSubstr("traceback.lua:2: boom\nstack traceback:"));
}

TEST_P(Errors, BadArgumentsOfBoundFunctionsUseLuaStandardForm) {
    struct Case {
        const char* call;
        const char* message;
    };
    // Method syntax does not count the object, as in Lua's own libraries.
    const Case cases[] = {
        {"Packet.writeInt(p, nil)", "bad argument #2 to 'writeInt' (number expected, got nil)"},
        {"p:writeInt('x')", "bad argument #1 to 'writeInt' (number expected, got string)"},
        {"p:writeInt()", "bad argument #1 to 'writeInt' (number expected, got no value)"},
        {"p:writeInt(2^40)",
         "bad argument #1 to 'writeInt' (number 1099511627776 is out of "
         "range for int32)"},
        {"Packet.writeInt(5, 1)", "bad argument #1 to 'writeInt' (Packet expected, got number)"},
        {"local q = {writeInt = p.writeInt} q:writeInt(1)",
         "calling 'writeInt' on bad self (Packet expected, got table)"},
    };
    // 2^40 is 1099511627776, above the int32 maximum of 2147483647, so it must be refused and not
    // cut down to fit. In the last case the colon call passes the table `q` as the object, hence
    // "bad self" instead of a numbered argument.
    for (const Case& c : cases) {
        const std::string code = "local p = Packet()\n" + std::string(c.call) + "\n";
        const lua::Error error = RunFailing(code, "args.lua");
        EXPECT_THAT(error.Message(), StartsWith("args.lua:2: ")) << c.call;
        EXPECT_THAT(error.Message(), HasSubstr(c.message)) << c.call;
        EXPECT_THAT(error.Traceback(), HasSubstr("args.lua:2: in main chunk")) << c.call;
    }
}

TEST_P(Errors, CppExceptionBecomesLuaErrorAfterTheFrameIsGone) {
    // The message handler runs where the error is raised, before Lua unwinds anything: the
    // probe of readInt's frame must already be destroyed by then. (No tail call: a tail call
    // leaves no line to report, in Lua's own errors too.)
    const std::vector<lua::Value> results = state.Run(
        "local aliveAtRaise\n"
        "local ok, message = xpcall(function()\n"
        "  local value = Packet():readInt()\n"
        "  return value\n"
        "end, function(m) aliveAtRaise = Probe.Alive() return m end)\n"
        "return ok, message, aliveAtRaise\n",
        "cpp.lua");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[0].AsBoolean());
    EXPECT_EQ(results[1].AsString(),
              "cpp.lua:3: Packet.readInt: Invalid Length , Current Length:0");
    // The probe made the count 1 inside readInt; 0 here means its destructor ran before the
    // handler was called.
    EXPECT_EQ(results[2].AsInteger(), 0);
    EXPECT_EQ(Probe::alive, 0);
}

TEST_P(Errors, UncaughtCppExceptionReachesTheCallerAsLuaError) {
    const lua::Error error = RunFailing(
        "local p = Packet()\n"
        "p:writeInt(7)\n"
        "assert(p:readInt() == 7)\n"
        "p:readInt()\n",
        "uncaught.lua");
    EXPECT_EQ(error.Message(), "uncaught.lua:4: Packet.readInt: Invalid Length , Current Length:0");
    EXPECT_THAT(error.Traceback(), HasSubstr("uncaught.lua:4: in main chunk"));
    // The state goes on working.
    EXPECT_EQ(state.Run("return 1 + 1", "after.lua").at(0).AsInteger(), 2);
}

TEST_P(Errors, SyntaxErrorsAndNonStringErrorsAreReported) {
    EXPECT_THAT(RunFailing("local = 1", "syntax.lua").Message(), StartsWith("syntax.lua:1:"));
    // Lua's `error` puts a position only before string messages, so neither this text nor the
    // `__tostring` result below starts with a chunk name.
    EXPECT_EQ(RunFailing("error({})", "table.lua").Message(), "(error object is a table value)");
    EXPECT_EQ(RunFailing("error(setmetatable({}, {__tostring = function() return 'custom' end}))",
                         "meta.lua")
                  .Message(),
              "custom");
    try {
        state.RunFile("/nonexistent/Main.lua");
        ADD_FAILURE() << "no error";
    } catch (const lua::Error& error) {
        EXPECT_THAT(error.Message(), HasSubstr("cannot open /nonexistent/Main.lua"));
    }
}

INSTANTIATE_TEST_SUITE_P(BothBindings, Errors, ::testing::Bool());

}  // namespace
