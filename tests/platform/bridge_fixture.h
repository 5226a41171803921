/*
 * Gives the phone bridge tests a running engine, fake native endpoints and a Lua side that can be
 * inspected. Derived fixtures install their native fake first and then call Register, so the
 * bridge is created with the fake in place. Messages sent to "GameManager" pass through the bridge
 * into the recording script, and ScriptsReceived reads them back. The facade, the pack
 * configuration and the native endpoints are process-wide, so they are reset both before and after
 * each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/platform/android_activity.h"
#include "engine/platform/desktop_phone.h"
#include "engine/platform/ios_native.h"
#include "frame/default_pack_config.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "lua/value.h"
#include "script/lua_manager.h"
#include "tests/support/engine_fixture.h"
#include "util/log_tools.h"

namespace platform_test {

// An activity that records every call and answers from its fields, or throws when told to.
class FakeActivity : public engine::AndroidActivity {
  public:
    struct Recorded {
        std::string kind;
        std::string method;
        std::vector<std::string> args;
    };
    void Call(std::string_view method, const std::vector<std::string>& args) override {
        Record("void", method, args);
    }
    int CallInt(std::string_view method, const std::vector<std::string>& args) override {
        Record("int", method, args);
        return intAnswer;
    }
    int64_t CallLong(std::string_view method, const std::vector<std::string>& args) override {
        Record("long", method, args);
        return longAnswer;
    }
    std::string CallString(std::string_view method, const std::vector<std::string>& args) override {
        Record("string", method, args);
        return stringAnswer;
    }

    std::vector<Recorded> calls;
    int intAnswer = 0;
    int64_t longAnswer = 0;
    std::string stringAnswer;
    bool fail = false;

  private:
    // Records before it throws, so a failing call still shows up in calls. The forms that answer
    // return their field only when this comes back normally.
    void Record(const char* kind, std::string_view method, const std::vector<std::string>& args) {
        calls.push_back({kind, std::string(method), args});
        if (fail) {
            throw engine::AndroidJavaException("boom in " + std::string(method));
        }
    }
};

// A running engine with the pack configuration, a script host whose "PlatformManager" table
// records what reaches it, and the bridge under test on "GameManager".
class BridgeTest : public tessel_test::EngineTest {
  protected:
    // The package files and the device identifier are put in place before StartEngine. The log is
    // reopened once the engine runs, and the "GameManager" object is created before managers are
    // added.
    BridgeTest() : EngineTest(false) {
        m_package.Write("Resources/settings.txt", "http_host=report.test\n");
        m_package.Write("Resources/config.txt",
                        "CHANNEL_ID=1001\r\nAPK_VERSION=1.2.0\r\nRES_VERSION=12\r\n");
        m_package.Write("Resources/econfig.txt", "k3yT3xt!");
        // getIMEI answers with this value when no activity supplies one.
        m_options.application.deviceUniqueIdentifier = "device-7";
        Reset();
        StartEngine();
        Tessel::LogTools::Reopen();
        engine::GameObject::Create("GameManager");
        auto& facade = Tessel::AppFacade::Instance();
        facade.AddManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
        // Each stub stores one text line per call. select("#", ...) counts nil arguments too, so
        // the number is the true argument count: LoginResult called with "x" is stored as
        // "LoginResult(1):x".
        Lua().Run(R"(
            received = {}
            PlatformManager = {}
            for _, name in ipairs({"LoginResult", "PayResult", "SwitchAccountResult",
                                   "LogoutResult", "ReviceMethod"}) do
                PlatformManager[name] = function(...)
                    local args = {...}
                    received[#received + 1] = name .. "(" .. select("#", ...) .. "):" ..
                                              tostring(args[1])
                end
            end)",
                  "platform_manager");
    }
    ~BridgeTest() override {
        // The log writer is released while the engine still runs, and the shared state is cleared
        // only after the engine has stopped.
        Tessel::LogTools::Writer()->Release();
        StopEngine();
        Reset();
    }
    // Static because it touches only process-wide state. Without it a fake activity or a
    // registered bridge would carry over into the next test.
    static void Reset() {
        Tessel::AppFacade::Reset();
        Tessel::DefaultPackConfig::ResetInstance();
        engine::AndroidPlayer::SetCurrentActivity(nullptr);
        engine::SetIosApplication(nullptr);
        engine::DesktopPhone::Reset();
    }

    template <class T>
    T& Register() {
        // Both phone variants go under the same manager name, so a test works with one bridge at a
        // time.
        auto& facade = Tessel::AppFacade::Instance();
        facade.AddManager<T>(Tessel::ManagerName::ThirdPlatform);
        return *facade.GetManager<T>(Tessel::ManagerName::ThirdPlatform);
    }

    lua::State& Lua() {
        return *Tessel::AppFacade::Instance()
                    .GetManager<Tessel::LuaManager>(Tessel::ManagerName::Lua)
                    ->GetState();
    }
    // What the scripts' PlatformManager table received: "Name(argument count):first argument".
    std::vector<std::string> ScriptsReceived() {
        auto list = Lua().Run("return table.concat(received, '\\n')", "received");
        std::string joined = list.at(0).AsString();
        std::vector<std::string> lines;
        // Splits at line breaks: "a\nbc" gives "a" with start moving to 2, then "bc" with start
        // moving to 5, which ends the loop. An empty list joins to an empty text and gives no
        // lines. A payload that itself holds a line break would come back as several entries.
        for (size_t start = 0; start < joined.size();) {
            size_t end = joined.find('\n', start);
            end = end == std::string::npos ? joined.size() : end;
            lines.push_back(joined.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    static std::string LogFile() {
        // Flushed first, so that lines still waiting in the writer are in the file when it is
        // read.
        Tessel::LogTools::Flush();
        std::ifstream file(Tessel::LogTools::Writer()->LogFilePath(), std::ios::binary);
        // An EXPECT rather than an ASSERT, because the fatal form can only be used in functions
        // returning void.
        EXPECT_TRUE(file) << "no log file";
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
};

}  // namespace platform_test
