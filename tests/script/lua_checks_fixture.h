#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lua/error.h"
#include "lua/state.h"
#include "script/catalogue.h"
#include "tests/support/engine_fixture.h"

namespace tessel_test {

// A Lua state with the whole script catalogue on a running engine, and checks written in Lua:
// `check(value, what)` raises an error naming `what` when the value is false, `near(a, b, tol)`
// compares numbers, `errorOf(f)` gives the message of the error `f` must raise. A chunk that
// raises fails the test with the message.
class LuaChecksTest : public EngineTest {
  protected:
    explicit LuaChecksTest(std::string chunkName) : m_chunkName(std::move(chunkName)) {
        m_lua.OpenLibs();
        Tessel::RegisterCatalogue(m_lua);
        Lua(R"lua(
            function check(value, what)
                if not value then
                    error("check failed: " .. what, 2)
                end
            end
            function near(a, b, tolerance)
                return math.abs(a - b) <= (tolerance or 1e-3)
            end
            function errorOf(f)
                local ok, message = pcall(f)
                check(not ok, "an error was expected")
                return tostring(message)
            end
        )lua");
    }
    ~LuaChecksTest() override { m_lua.Close(); }

    void Lua(const std::string& code) {
        try {
            m_lua.Run(code, m_chunkName);
        } catch (const lua::Error& error) {
            ADD_FAILURE() << error.what();
        }
    }

    std::string m_chunkName;
    lua::State m_lua;
};

}  // namespace tessel_test
