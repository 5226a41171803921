#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(TesselExec, RunsAScriptWithEveryNativeModuleUntilItQuits) {
    tessel_test::TempDir dir;
    const std::string script = dir.Write("modules.lua", R"(
        local cjson, safe = require "cjson", require "cjson.safe"
        local lpeg, socket = require "lpeg", require "socket.core"
        local struct, ffi, bit = require "struct", require "ffi", require "bit"
        assert(cjson.decode(cjson.encode({ a = { 1, 2 } })).a[2] == 2)
        assert(safe.decode("{bad") == nil)
        assert(lpeg.match(lpeg.R("09") ^ 1, "123x") == 4)
        assert(type(socket.gettime()) == "number")
        assert(struct.unpack(">I2", struct.pack(">I2", 513)) == 513)
        assert(ffi.sizeof("int32_t") == 4)
        assert(bit.bxor(0xff, 0x0f) == 0xf0)
        local frames = 0
        UpdateBeat:Add(function()
            frames = frames + 1
            if frames == 3 then print("frames " .. frames) Application.Quit(5) end
        end)
    )");
    const auto result = tessel_test::RunProcess({TESSEL_BINARY, "exec", script, "--seconds", "10"});
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_NE(result.out.find("frames 3"), std::string::npos) << result.out;
}

TEST(TesselExec, ScriptErrorsFailWithTheTraceback) {
    tessel_test::TempDir dir;
    const std::string atStart = dir.Write("start.lua", "local t = nil\nt.x = 1\n");
    auto result = tessel_test::RunProcess({TESSEL_BINARY, "exec", atStart});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("start.lua:2:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("stack traceback"), std::string::npos) << result.err;

    const std::string later =
        dir.Write("later.lua",
                  "coroutine.start(function()\n coroutine.step()\n error('late failure')\nend)\n");
    result = tessel_test::RunProcess({TESSEL_BINARY, "exec", later, "--seconds", "10"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("later.lua:3: late failure"), std::string::npos) << result.err;
}

}  // namespace

namespace {

TEST(TesselExec, EmitsAnnotationStubsFromTheRegistration) {
    tessel_test::TempDir dir;
    const std::string out = dir.File("tessel.lua");
    auto result = tessel_test::RunProcess({TESSEL_BINARY, "exec", "--emit-annotations", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string stubs = dir.Read("tessel.lua");
    EXPECT_NE(stubs.find("---@meta"), std::string::npos);
    EXPECT_NE(stubs.find("---@class Application"), std::string::npos) << stubs;
    EXPECT_NE(stubs.find("Quit("), std::string::npos) << stubs;

    auto unwritable = tessel_test::RunProcess(
        {TESSEL_BINARY, "exec", "--emit-annotations", dir.File("missing/folder/x.lua")});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
}

}  // namespace
