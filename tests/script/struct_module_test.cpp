/*
 * Checks the struct library for Lua by running scripts in a bare Lua state, without the engine.
 * One test packs values, compares the bytes where they are given and unpacks them again; the other
 * runs faulty calls and looks for a part of each error message.
 */
#include <gtest/gtest.h>

#include <string>

#include "lua/error.h"
#include "lua/state.h"
#include "script/struct_module.h"

namespace {

class StructModuleTest : public ::testing::Test {
  protected:
    StructModuleTest() {
        // The call keeps no results, so the opener itself has to leave the global named struct
        // that the scripts use.
        lua_pushcfunction(m_state.Raw(), luaopen_struct);
        lua_call(m_state.Raw(), 0, 0);
    }
    lua::State m_state;
};

TEST_F(StructModuleTest, RoundTrips) {
    // A nil third entry means that only the size and the way back are checked. Size is not asked
    // for "s", whose length depends on the value. In "<!4 b x i h" the byte and the skipped byte
    // fill offsets 0 and 1, two padding bytes align the integer to 4, and the short ends at 10, so
    // the next position is 11.
    m_state.Run(R"(
        local cases = {
            { ">i2", -2, "\255\254" }, { "<I4", 0x01020304, "\4\3\2\1" }, { ">b", -1, "\255" },
            { "<B", 255, "\255" }, { ">h", -300, nil }, { "<H", 65535, nil }, { ">l", -5, nil },
            { "<L", 2^40, nil }, { ">I3", 0x010203, "\1\2\3" }, { "<d", 1.5, nil },
            { ">f", 0.25, nil }, { "c3", "abc", "abc" }, { "s", "hi", "hi\0" },
        }
        for _, c in ipairs(cases) do
            local packed = struct.pack(c[1], c[2])
            if c[3] then assert(packed == c[3], c[1] .. " packed wrongly") end
            assert(#packed == (c[1] == "s" and 3 or struct.size(c[1])), c[1] .. " size")
            local value, next = struct.unpack(c[1], packed)
            assert(value == c[2], c[1] .. " gave " .. tostring(value))
            assert(next == #packed + 1, c[1] .. " next position")
        end
        local packed = struct.pack("<!4 b x i h", 1, 7, 3)
        assert(#packed == 10 and struct.size("<!4bxih") == 10)
        assert(packed == "\1\0\0\0\7\0\0\0\3\0")
        local a, b, c, n = struct.unpack("<!4bxih", packed)
        assert(a == 1 and b == 7 and c == 3 and n == 11)
        local x, y = struct.unpack(">H", "\0\0\1\2", 3)
        assert(x == 258 and y == 5)
    )",
                "t.lua");
}

TEST_F(StructModuleTest, BadFormatsAndDataAreErrors) {
    // The range cases sit just past the limits: 256 is one above an unsigned byte, -129 one below
    // a signed one.
    const std::pair<const char*, const char*> cases[] = {
        {"struct.pack('q', 1)", "invalid format option 'q'"},
        {"struct.pack('i9', 1)", "out of limits"},
        {"struct.pack('B', 256)", "out of range"},
        {"struct.pack('b', -129)", "out of range"},
        {"struct.pack('c4', 'abc')", "shorter"},
        {"struct.unpack('>I4', 'abc')", "too short"},
        {"struct.unpack('s', 'abc')", "unfinished string"},
        {"struct.size('s')", "variable size"},
        {"struct.pack('i', 'x')", "number expected"},
    };
    for (const auto& [code, text] : cases) {
        try {
            m_state.Run(code, "t.lua");
            ADD_FAILURE() << code << " raised no error";
        } catch (const lua::Error& error) {
            // Only a part is compared, since Lua may put the chunk name and line before the
            // message.
            EXPECT_NE(std::string(error.what()).find(text), std::string::npos)
                << code << ": " << error.what();
        }
    }
}

}  // namespace
