/*
 * Runs the built program as a child process and judges it from outside, by its exit code and by
 * what it writes to its output and error streams. Most tests write a Lua script into a temporary
 * folder and pass its path to the `exec` command. A script picks its own exit code with
 * Application.Quit, while an uncaught script error gives 1, so a check that fails inside a script
 * shows up here as a wrong code.
 */
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// The script tries each module once, then counts frames and quits in the third. Code 5 cannot be
// mistaken for a plain success or for the 1 of a script error. lpeg.match returns the position
// after the match, so three digits give 4.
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

// A script can fail while its file is being run, or later when the frame loop resumes a coroutine.
// Both must end the process with code 1 and name the file and line.
TEST(TesselExec, ScriptErrorsFailWithTheTraceback) {
    tessel_test::TempDir dir;
    const std::string atStart = dir.Write("start.lua", "local t = nil\nt.x = 1\n");
    auto result = tessel_test::RunProcess({TESSEL_BINARY, "exec", atStart});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("start.lua:2:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("stack traceback"), std::string::npos) << result.err;

    // coroutine.step() suspends the function until a later frame, so the error is raised after the
    // file itself has finished. It stands on the third line of the chunk, hence later.lua:3.
    const std::string later =
        dir.Write("later.lua",
                  "coroutine.start(function()\n coroutine.step()\n error('late failure')\nend)\n");
    result = tessel_test::RunProcess({TESSEL_BINARY, "exec", later, "--seconds", "10"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("later.lua:3: late failure"), std::string::npos) << result.err;
}

}  // namespace

namespace {

// Looks for a few marks in the generated text instead of comparing all of it, so newly registered
// classes do not break the test.
TEST(TesselExec, EmitsAnnotationStubsFromTheRegistration) {
    tessel_test::TempDir dir;
    const std::string out = dir.File("tessel.lua");
    auto result = tessel_test::RunProcess({TESSEL_BINARY, "exec", "--emit-annotations", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string stubs = dir.Read("tessel.lua");
    EXPECT_NE(stubs.find("---@meta"), std::string::npos);
    EXPECT_NE(stubs.find("---@class Application"), std::string::npos) << stubs;
    EXPECT_NE(stubs.find("Quit("), std::string::npos) << stubs;

    // The parent folders do not exist, so the output file cannot be opened, and the command must
    // say so and fail.
    auto unwritable = tessel_test::RunProcess(
        {TESSEL_BINARY, "exec", "--emit-annotations", dir.File("missing/folder/x.lua")});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
}

}  // namespace

namespace {

// The start-up driver, the download worker and the version-check answer as scripts reach them;
// the worker downloads a file for the script and reports on the main thread.
TEST(TesselExec, ScriptsReachTheStartUpClassesAndDownloadThroughTheWorker) {
    tessel_test::TempDir dir;
    dir.Write("source.bin", "worker payload");
    // SOURCE is not defined in this text; the line put in front of it below sets it. The target
    // path is the source path with the file name swapped, so the copy lands beside the original.
    // The callback collects each event name it receives, and the script quits with 0 only after
    // the copied content has been compared. Failed checks and a failed download raise errors
    // instead.
    const std::string body = R"(
        local function check(value, what) if not value then error("check failed: " .. what, 2) end end
        local driver = Tessel.LuaHelper.GetGameManager()
        check(driver ~= nil and type(driver.ReloadWebConfig) == "function", "the driver")
        check(type(driver.CheckExtractResource) == "function" and type(driver.OnResourceInited) == "function",
              "the driver's operations")
        check(Tessel.GameManager.m_downObb == false and Tessel.GameManager.m_ObbPath == "", "statics at start")
        Tessel.GameManager.m_downObb = true
        Tessel.GameManager.m_ObbPath = "obb/main.obb"
        check(Tessel.GameManager.m_downObb and Tessel.GameManager.m_ObbPath == "obb/main.obb", "statics written")
        check(Tessel.UpdateUtils.IsUpdate == false and Tessel.UpdateUtils.TolFileSize == 0, "no answer yet")
        check(#Tessel.UpdateUtils.Vers == 0, "no archives yet")
        local loading = Tessel.LuaHelper.GetLoadingManager()
        check(loading:GetPanelObject() == nil, "no panel in a script run")
        loading:SetProgress(0.5)
        loading:DestroyLoadingGO()

        local worker = GameObject.Find("GameManager"):GetComponent("Tessel.ThreadManager")
        local target = SOURCE:gsub("source.bin$", "copy.bin")
        local seen = {}
        worker:AddEvent("UpdateDownload", { "file://" .. SOURCE, target }, function(name, param)
            seen[#seen + 1] = name
            if name == "UpdateDownload" then
                check(param == target, "the local path comes back: " .. tostring(param))
                local file = assert(io.open(target, "rb"))
                check(file:read("*a") == "worker payload", "the file is in place")
                file:close()
                print("notified " .. table.concat(seen, ","))
                Application.Quit(0)
            elseif name == "UpdateDownloadErr" then
                error("download failed")
            end
        end)
    )";
    // The path is pasted between single quotes, so it must not contain a quote or a backslash. The
    // extra first line makes line numbers in errors one higher than in the body.
    const std::string script =
        dir.Write("start_up.lua", "SOURCE = '" + dir.File("source.bin") + "'\n" + body);
    const auto result = tessel_test::RunProcess(
        {TESSEL_BINARY, "exec", script, "--seconds", "20", "--data", dir.File("data")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("notified "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("UpdateDownload"), std::string::npos) << result.out;
}

}  // namespace
