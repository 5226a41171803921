/*
 * Exercises the script host from start to close: loading scripts from enciphered bundles or a
 * plain file, calling Lua functions from C++, running frame handlers and coroutines, and shutting
 * down. The fixture puts one host on the global facade and resets that facade before and after
 * each test. Bundle tests first write a file under the data folder and then register it, through
 * InitStart() or AddBundle(), before DoFile() can find a script in it. Results mostly come back
 * through Lua globals, which can be read only until the host is closed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle_writer.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "lua/error.h"
#include "script/lua_loader.h"
#include "script/lua_manager.h"
#include "tests/support/engine_fixture.h"
#include "util/encrypt_utils.h"
#include "util/util.h"

namespace {

using Tessel::LuaLoader;
using Tessel::LuaManager;

// DES takes an eight-byte key, so a replacement needs eight characters too. WriteBundle passes it
// for both key arguments.
constexpr const char* kKey = "k3yT3xt!";

class LuaManagerTest : public tessel_test::EngineTest {
  protected:
    LuaManagerTest() {
        Tessel::AppFacade::Reset();
        // The host deciphers bundles with the key from this file, so it must hold the same text
        // that WriteBundle uses by default.
        m_package.Write("Resources/econfig.txt", kKey);
        engine::GameObject::Create("GameManager");
        Tessel::AppFacade::Instance().AddManager<LuaManager>(Tessel::ManagerName::Lua);
        m_host = Tessel::AppFacade::Instance().GetManager<LuaManager>(Tessel::ManagerName::Lua);
    }
    ~LuaManagerTest() override { Tessel::AppFacade::Reset(); }

    // Writes an enciphered script bundle of `scripts` (asset name -> text) under the data folder.
    static void WriteBundle(const std::string& relative, const std::string& bundleName,
                            const std::map<std::string, std::string>& scripts,
                            std::string_view key = kKey) {
        engine::AssetBundleWriter writer(bundleName);
        for (const auto& [name, text] : scripts) {
            writer.AddText(name, text);
        }
        const std::string plain = writer.ToBytes();
        const std::vector<uint8_t> enciphered = Tessel::EncryptUtils::DESEncrypt(
            {reinterpret_cast<const uint8_t*>(plain.data()), plain.size()}, key, key);
        const std::string path = Tessel::Util::DataPath() + relative;
        // Opening a stream does not create folders, so a nested path such as
        // lua/sub/extra.assetpack needs its parents first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the caller registers it. Binary mode keeps the enciphered bytes from being changed as
        // line ends. An existing file is replaced.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(enciphered.data()),
                   static_cast<std::streamsize>(enciphered.size()));
    }

    // The state pointer is null after Close(), so a test that has closed the host must ask
    // m_host->GetState() instead.
    lua::State& State() { return *m_host->GetState(); }
    // Dotted names work too: "Seen.last" reads a field of the table Seen.
    std::string Global(const char* name) { return State().GetGlobal(name).As<std::string>(); }

    LuaManager* m_host = nullptr;
};

// The folder part is dropped and an existing .lua is not doubled, so a/b/c/Deep.lua becomes
// Deep.lua.bytes. A slash at the very start is kept, as in /Lead.
TEST(LuaLoaderNames, ScriptNamesMapToBaseNameAssets) {
    const std::pair<const char*, const char*> cases[] = {
        {"Logic/Game", "Game.lua.bytes"}, {"Game", "Game.lua.bytes"},
        {"Main.lua", "Main.lua.bytes"},   {"a/b/c/Deep.lua", "Deep.lua.bytes"},
        {"/Lead", "/Lead.lua.bytes"},     {"Manager/PlatformManager", "PlatformManager.lua.bytes"},
    };
    for (const auto& [name, asset] : cases) {
        EXPECT_EQ(LuaLoader::AssetName(name), asset) << name;
    }
}

// Both bundles contain a Main. The value "game" shows that the one in lua/lua.assetpack is run and
// that its require reaches the Game asset through a dotted name.
TEST_F(LuaManagerTest, StartRunsMainFromTheEncipheredBundleAndResolvesRequires) {
    WriteBundle(
        "lua/lua.assetpack", "lua/lua.assetpack",
        {{"Main.lua.bytes", "require 'Logic.Game'\nfunction Main() started = Game.name end"},
         {"Game.lua.bytes", "Game = { name = 'game' }"}});
    WriteBundle("lua/sub/extra.assetpack", "lua/sub/extra.assetpack",
                {{"Main.lua.bytes", "function Main() started = 'wrong bundle' end"}});
    m_host->InitStart();
    EXPECT_EQ(Global("started"), "game");
    const auto& bundles = m_host->GetLoader()->Bundles();
    EXPECT_EQ(bundles.size(), 2u);
    // Bundles are listed by their path below the lua folder, without the extension.
    EXPECT_TRUE(bundles.count("sub/extra"));

    // Every spelling of a script reaches the same asset.
    m_host->DoFile("Logic/Game");
    m_host->DoFile("Game");
    EXPECT_THROW(m_host->DoFile("Logic/Missing"), lua::Error);
}

// Rewriting the file is not enough; the second AddBundle() reads it again and replaces the bundle
// registered under that name.
TEST_F(LuaManagerTest, RegisteringTheBundleAgainKeepsTheSecond) {
    WriteBundle("lua/lua.assetpack", "lua/lua.assetpack", {{"V.lua.bytes", "v = 1"}});
    m_host->GetLoader()->AddBundle("lua/lua.assetpack");
    WriteBundle("lua/lua.assetpack", "lua/lua.assetpack", {{"V.lua.bytes", "v = 2"}});
    m_host->GetLoader()->AddBundle("lua/lua.assetpack");
    m_host->DoFile("V");
    EXPECT_EQ(State().GetGlobal("v").AsInteger(), 2);
}

// A file that cannot be deciphered makes AddBundle() throw and leaves the earlier registration as
// it was, so V still sets 1 although the file on disk has changed.
TEST_F(LuaManagerTest, WrongKeyIsAClearErrorAndKeepsTheRegisteredBundle) {
    WriteBundle("lua/lua.assetpack", "lua/lua.assetpack", {{"V.lua.bytes", "v = 1"}});
    m_host->GetLoader()->AddBundle("lua/lua.assetpack");
    WriteBundle("lua/lua.assetpack", "lua/lua.assetpack", {{"V.lua.bytes", "v = 2"}}, "otherKey");
    try {
        m_host->GetLoader()->AddBundle("lua/lua.assetpack");
        FAIL() << "a bundle enciphered with another key was accepted";
    } catch (const Tessel::ScriptBundleError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot be deciphered"), std::string::npos)
            << error.what();
    }
    m_host->DoFile("V");
    EXPECT_EQ(State().GetGlobal("v").AsInteger(), 1);
    // A missing bundle file is skipped.
    EXPECT_NO_THROW(m_host->GetLoader()->AddBundle("lua/none.assetpack"));
}

TEST_F(LuaManagerTest, MissingScriptGivesTheReadError) {
    try {
        m_host->DoFile("Logic/Game");
        FAIL() << "no error for a missing script";
    } catch (const lua::Error& error) {
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // message and lets more text follow.
        EXPECT_EQ(
            std::string(error.what()).rfind("cannot open Logic/Game: No such file or directory", 0),
            0u)
            << error.what();
    }
    // The same for a module request from a script.
    EXPECT_THROW(State().Run("require 'Logic.Game'", "t.lua"), lua::Error);
}

// One to seven values arrive as separate arguments. With none, or with eight, the script gets a
// single array object instead: "1:array0" reads as one argument, an array of length 0.
TEST_F(LuaManagerTest, CallFunctionSpreadsOneToSevenArguments) {
    State().Run(R"(
        Game = {}
        function Game.Probe(...)
            local n, first = select('#', ...), ...
            calls = (calls or "") .. n .. ":" .. (type(first) == "userdata" and ("array" .. first.Length) or tostring(first)) .. ";"
        end)",
                "t.lua");
    using V = std::vector<lua::Value>;
    m_host->CallFunction("Game.Probe", V{});
    m_host->CallFunction("Game.Probe", V{1, "b", true});
    m_host->CallFunction("Game.Probe", V{1, 2, 3, 4, 5, 6, 7});
    m_host->CallFunction("Game.Probe", V{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(Global("calls"), "1:array0;3:1;7:1;1:array8;");

    // The returning form does not pack eight values into an array: they arrive as eight arguments,
    // which appends "8:1;".
    const auto results = m_host->CallFunctionReturn("Game.Probe", V{1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(Global("calls"), "1:array0;3:1;7:1;1:array8;8:1;");

    // Results come back in script order: 2 and 5 give 5, 2 and 7.
    State().Run("function Pair(a, b) return b, a, a + b end", "t.lua");
    const auto pair = m_host->CallFunctionReturn("Pair", V{2, 5});
    ASSERT_TRUE(pair.has_value());
    ASSERT_EQ(pair->size(), 3u);
    EXPECT_EQ((*pair)[0].AsInteger(), 5);
    EXPECT_EQ((*pair)[2].AsInteger(), 7);
}

// The shell's own calls pass typed arguments straight through: the script sees what the value
// form would give it, and missing functions and errors behave the same.
TEST_F(LuaManagerTest, TypedCallsReachScriptsAsTheValueFormDoes) {
    engine::LogCapture log;
    State().Run(R"(
        Seen = {}
        function Seen.Take(...)
            local parts = { select('#', ...) }
            for i = 1, select('#', ...) do
                local v = select(i, ...)
                parts[#parts + 1] = type(v) == 'userdata' and v.name or tostring(v)
            end
            Seen.last = table.concat(parts, ',')
        end
        function Seen.Fails() error('bad call') end
    )",
                "t.lua");
    auto* cell = engine::GameObject::Create("cell");
    const std::string text = "list";
    Tessel::Util::CallMethod("Seen", "Take", text, 3, cell);
    // Kept in a copy because the next call overwrites Seen.last.
    const std::string typed = Global("Seen.last");
    Tessel::Util::CallMethod("Seen", "Take", {text, 3, cell});
    EXPECT_EQ(typed, "3,list,3,cell");
    EXPECT_EQ(Global("Seen.last"), typed);

    Tessel::Util::CallMethod("Seen", "Nothing", 1);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Seen.Nothing"));
    EXPECT_THROW(Tessel::Util::CallMethod("Seen", "Fails", 1), lua::Error);
    // An empty stack shows that the successful calls, the missing function and the raised error
    // all left nothing behind.
    EXPECT_EQ(State().Top(), 0);
}

// A missing function is logged and skipped, giving an empty result where one is returned, while an
// error raised inside an existing function reaches the caller as lua::Error.
TEST_F(LuaManagerTest, MissingFunctionsAreSkippedAndErrorsSurface) {
    engine::LogCapture log;
    m_host->CallFunction("Game.Nothing", {});
    EXPECT_FALSE(m_host->CallFunctionReturn("Nothing", {}).has_value());
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Game.Nothing"));

    Tessel::Util::CallMethod("Game", "Nothing", {});
    State().Run("F = { Fails = function() error('bad call') end }", "t.lua");
    EXPECT_THROW(Tessel::Util::CallMethod("F", "Fails", {}), lua::Error);
    State().Run("M = { Twice = function(x) return x * 2 end }", "t.lua");
    const auto twice = Tessel::Util::CallMethodRetrunObjectArr("M", "Twice", {21});
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->at(0).AsInteger(), 42);

    // Once the manager is gone and a frame has passed, the helpers find no host: one returns an
    // empty result and the other does nothing.
    Tessel::AppFacade::Instance().RemoveManager(Tessel::ManagerName::Lua);
    Step();
    EXPECT_FALSE(Tessel::Util::CallMethodRetrunObjectArr("M", "Twice", {21}).has_value());
    EXPECT_NO_THROW(Tessel::Util::CallMethod("M", "Twice", {21}));
}

// Main for the start: the beats and the waits run on the manual clock.
TEST_F(LuaManagerTest, BeatsAndWaitsRunOnTheFrameLoop) {
    WriteBundle("lua/lua.assetpack", "lua/lua.assetpack", {{"Main.lua.bytes", R"(
        log = {}
        local function a() log[#log + 1] = "a" UpdateBeat:Remove(B) end
        B = function() log[#log + 1] = "b" end
        function Main()
            UpdateBeat:Add(a)
            UpdateBeat:Add(B)
            coroutine.start(function()
                coroutine.wait(0.5) log[#log + 1] = "waited"
                coroutine.step() log[#log + 1] = "stepped"
                coroutine.waitforendofframe() log[#log + 1] = "end"
                local op = { isDone = false }
                pending = op
                coroutine.www(op) log[#log + 1] = "done"
            end)
            stopped = coroutine.start(function() coroutine.wait(0.1) log[#log + 1] = "never" end)
            coroutine.stop(stopped)
        end
        function Log() return table.concat(log, ",") end
    )"}});
    m_host->InitStart();
    // This Log() does not empty the list, so each expected text repeats the whole history.
    auto logText = [&] { return m_host->CallFunctionReturn("Log", {})->at(0).As<std::string>(); };
    Step(0.1);
    // B was removed by a during the same call: it never ran.
    EXPECT_EQ(logText(), "a");
    // The wait of 0.5 s began in Main. After this step 0.4 s have passed, so only the beat adds an
    // entry; the next step brings it to 0.6 s and the coroutine goes on.
    Step(0.3);
    EXPECT_EQ(logText(), "a,a");
    Step(0.2);
    EXPECT_EQ(logText(), "a,a,a,waited");
    // One frame adds three entries: the beat, then the coroutine resumed from its step, then the
    // same coroutine released at the end of that frame.
    Step(0.05);
    EXPECT_EQ(logText(), "a,a,a,waited,a,stepped,end");
    // The flag is still false in this frame, so only the beat is recorded. It is set between the
    // frames and noticed in the next one.
    Step(0.05);
    State().Run("pending.isDone = true", "t.lua");
    Step(0.05);
    EXPECT_EQ(logText(), "a,a,a,waited,a,stepped,end,a,a,done");
}

// One failing handler must not stop the frame logic of every other script.
TEST_F(LuaManagerTest, AFailingBeatHandlerDoesNotStopTheOthers) {
    tessel_test::TempDir scripts;
    const std::string main = scripts.Write("main.lua", R"(
        ran = 0
        UpdateBeat:Add(function() error("panel broke") end)
        UpdateBeat:Add(function() ran = ran + 1 end)
    )");
    m_host->StartScript(main);
    engine::LogCapture log;
    Step();
    Step();
    // One run for each of the two frames. If the error ended the beat, the handler added after the
    // failing one would stay at 0.
    EXPECT_EQ(State().GetGlobal("ran").AsInteger(), 2);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "UpdateBeat: main.lua:3: panel broke"));
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "stack traceback"));
}

TEST_F(LuaManagerTest, ClearMemoryCollectsTheLuaHeap) {
    // Automatic collection is stopped and g is local to the chunk, so the 20000 tables stay behind
    // as garbage until ClearMemory() collects them.
    State().Run("collectgarbage('stop') local g = {} for i = 1, 20000 do g[i] = { i } end",
                "t.lua");
    const double before = State().Run("return collectgarbage('count')", "t.lua").at(0).AsNumber();
    Tessel::Util::ClearMemory();
    const double after = State().Run("return collectgarbage('count')", "t.lua").at(0).AsNumber();
    // Libraries and registered classes stay on the heap, so the test asks for a drop below half,
    // not for an exact size.
    EXPECT_LT(after, before / 2) << before << " KiB before";

    m_host->Close();
    EXPECT_NO_THROW(Tessel::Util::ClearMemory());
}

// Close() leaves the host object usable but without a state: running a script or calling a
// function then throws, where a live host would merely skip a missing function. A second Close()
// does no harm.
TEST_F(LuaManagerTest, CloseEndsTheHost) {
    State().Run("x = 1", "t.lua");
    m_host->LuaGC();
    m_host->Close();
    EXPECT_EQ(m_host->GetState(), nullptr);
    EXPECT_THROW(m_host->DoFile("Main"), lua::Error);
    EXPECT_THROW(m_host->InitStart(), lua::Error);
    EXPECT_THROW(m_host->CallFunction("Game.OnInitOK", {}), lua::Error);
    m_host->Close();
}

}  // namespace
