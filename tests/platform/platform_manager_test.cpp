/*
 * Pins down what the base bridge does without a phone variant: default answers, calls that do
 * nothing, and receivers that log an error naming the missing override. InitChannelId is the step
 * that replaces the default channel and resource version with those of the pack configuration.
 * Results also arrive by name through the "GameManager" object, where a variant's override must
 * win over the base version and a call without a string argument must be turned away.
 */
#include "platform/platform_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "frame/default_pack_config.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "tests/support/engine_fixture.h"
#include "util/log_tools.h"

namespace {

using engine::LogCapture;
using engine::LogType;
using Tessel::AppFacade;
using Tessel::DefaultPackConfig;
using Tessel::LogTools;
using Tessel::ManagerName;
using Tessel::PlatformManager;

constexpr std::string_view kConfig = "CHANNEL_ID=1001\r\nAPK_VERSION=1.2.0\r\nRES_VERSION=12\r\n";

// A variant that handles the login receiver itself, as the phone variants do.
class LoginBridge : public PlatformManager {
  public:
    // Copies the text into its own string, since a string_view may not outlive the caller's
    // buffer.
    void LoginResult(std::string_view param) override { logins.emplace_back(param); }
    std::vector<std::string> logins;
};

class PlatformManagerTest : public tessel_test::EngineTest {
  protected:
    PlatformManagerTest() : EngineTest(false) {
        m_package.Write("Resources/settings.txt", "http_host=report.test\n");
        // Written before the engine starts. A test that needs a stored version adds it to m_data
        // later, before calling InitChannelId.
        m_package.Write("Resources/config.txt", kConfig);
        m_options.application.deviceUniqueIdentifier = "device-7";
        Reset();
        StartEngine();
        LogTools::Reopen();
    }
    ~PlatformManagerTest() override {
        LogTools::Writer()->Release();
        StopEngine();
        Reset();
    }
    // The facade and the pack configuration outlive a single test, so they are cleared before the
    // engine starts and again after it stops.
    static void Reset() {
        AppFacade::Reset();
        DefaultPackConfig::ResetInstance();
    }

    // The bridge registered under its name on the "GameManager" object.
    template <class T = PlatformManager>
    T& Register() {
        // The object has to exist before the manager is added, because SendMessage later finds the
        // receivers on it.
        engine::GameObject::Create("GameManager");
        auto& facade = AppFacade::Instance();
        facade.AddManager<T>(ManagerName::ThirdPlatform);
        return *facade.GetManager<T>(ManagerName::ThirdPlatform);
    }
};

TEST_F(PlatformManagerTest, BaseAnswersBeforeTheChannelIsKnown) {
    auto& bridge = Register();
    EXPECT_EQ(bridge.GetChannelId(), "-99");
    EXPECT_EQ(bridge.getAppVer(), "1");
    EXPECT_EQ(bridge.getResVer(), "1");
    EXPECT_EQ(bridge.getUA(), "1");
    EXPECT_EQ(bridge.getDeviceToken(), "1");
    // Not a fixed default like the others: it comes from the device identifier set in the
    // fixture's options.
    EXPECT_EQ(bridge.getIMEI(), "device-7");
    EXPECT_EQ(bridge.CallMethodReturnInt("getSDCardFreeSpace", {}), 0);
    EXPECT_EQ(bridge.CallMethodReturnLong("getSDCardFreeSpace", {"x"}), 0);
    // The base answers with an empty string, whereas the iOS variant answers "0".
    EXPECT_EQ(bridge.CallMethodReturnString("getIMEI", {}), "");

    // The calls that do nothing write nothing either.
    LogCapture capture;
    bridge.CallMethod("Login", {"a", "b"});
    bridge.ReviceMethod("payload");
    bridge.copyAssetRes("/from", "/to");
    bridge.copyObbRes("/from", "/to");
    // Without the flush a line still held by LogTools could go unnoticed, and the check for
    // silence would pass wrongly.
    LogTools::Flush();
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(PlatformManagerTest, InitChannelIdTakesThePackConfiguration) {
    // The stored version is newer than the packaged one, so it is the current one.
    m_data.Write("framework/version.txt", "15\n");
    auto& bridge = Register();
    LogCapture capture;
    bridge.InitChannelId();
    LogTools::Flush();

    EXPECT_EQ(bridge.GetChannelId(), "1001");
    // The stored 15 wins over the packaged RES_VERSION of 12. The channel has no stored
    // counterpart here and comes straight from the package.
    EXPECT_EQ(bridge.getResVer(), "15");
    // APK_VERSION is 1.2.0 in the configuration, but InitChannelId leaves the app version at its
    // default.
    EXPECT_EQ(bridge.getAppVer(), "1");
    auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, LogType::Log);
    EXPECT_NE(entries[0].message.find("------初始化渠道ID---PlatformManager------"),
              std::string::npos);
    // LogTools adds its level tag to the message, so the text is searched for rather than compared
    // whole.
    EXPECT_NE(entries[0].message.find(" [INFO]"), std::string::npos);
}

TEST_F(PlatformManagerTest, InitChannelIdWithABadStoredVersionChangesNothing) {
    // The trailing letter makes "12b" no number, so reading the version throws instead of falling
    // back to 12.
    m_data.Write("framework/version.txt", "12b\n");
    auto& bridge = Register();
    EXPECT_THROW(bridge.InitChannelId(), engine::FormatError);
    // The channel itself was readable, yet it keeps its default too: a failed initialization must
    // not leave the bridge half updated.
    EXPECT_EQ(bridge.GetChannelId(), "-99");
    EXPECT_EQ(bridge.getResVer(), "1");
}

TEST_F(PlatformManagerTest, BaseReceiversReportTheMissingOverride) {
    auto& bridge = Register();
    // Pairs a receiver's name with a direct call of the same receiver, so that both ways in can be
    // held to the same log line. The lambdas refer to the bridge above and must not outlive it.
    struct Case {
        const char* receiver;
        std::function<void()> direct;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"LoginResult", [&] { bridge.LoginResult("ok"); },
         "子类没有重写LoginResultt--调用父类方法"},
        {"PayResult", [&] { bridge.PayResult("ok"); }, "子类没有重写PayResultt--调用父类方法"},
        {"SwitchAccountResult", [&] { bridge.SwitchAccountResult("ok"); },
         "子类没有重写SwitchAccountResultt--调用父类方法"},
        {"LogoutResult", [&] { bridge.LogoutResult(); }, "子类没有重写LogoutResultt--调用父类方法"},
    };
    auto& gameManager = AppFacade::AppGameManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receiver);
        {
            // Each path gets a capture in its own scope, so the single expected entry cannot be
            // one left by the other path.
            LogCapture capture;
            c.direct();
            auto entries = capture.Entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].type, LogType::Error);
            EXPECT_EQ(entries[0].message, c.line);
        }
        {
            // The phone side's path: call-by-name on the object carrying the managers.
            LogCapture capture;
            // The text is sent to LogoutResult as well. Its direct form takes no argument, and the
            // outcome is the same single line.
            gameManager.SendMessage(c.receiver, std::string("result-text"));
            auto entries = capture.Entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].type, LogType::Error);
            EXPECT_EQ(entries[0].message, c.line);
        }
    }

    // ReviceMethod is received and, in the base class, does nothing.
    LogCapture capture;
    // Silence alone would also fit a message that found no receiver; the test only shows that
    // nothing is logged.
    gameManager.SendMessage("ReviceMethod", std::string("payload"));
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(PlatformManagerTest, CallByNameReachesTheVariantsOverride) {
    auto& bridge = Register<LoginBridge>();
    LogCapture capture;
    // The receiver is looked up by name, but the variant's override runs and gets the text
    // unchanged. No base line may appear next to it.
    AppFacade::AppGameManager().SendMessage("LoginResult", std::string("uid=7&token=t"));
    EXPECT_EQ(bridge.logins, std::vector<std::string>{"uid=7&token=t"});
    EXPECT_TRUE(capture.Entries().empty());

    // The variant did not override this one: the base line.
    AppFacade::AppGameManager().SendMessage("PayResult", std::string("order-1"));
    EXPECT_TRUE(capture.Contains(LogType::Error, "子类没有重写PayResultt--调用父类方法"));
}

TEST_F(PlatformManagerTest, CallByNameWithoutAStringIsRefusedClearly) {
    auto& bridge = Register<LoginBridge>();
    LogCapture capture;
    // One call with a number and one with no argument at all. SendMessage returns normally both
    // times, and each refusal is logged as an exception entry, which gives the two counted below.
    AppFacade::AppGameManager().SendMessage("LoginResult", 42LL);
    AppFacade::AppGameManager().SendMessage("LoginResult");
    EXPECT_TRUE(bridge.logins.empty());
    EXPECT_EQ(capture.Count(LogType::Exception), 2u);
    // The message names PlatformManager although the registered bridge is a LoginBridge.
    EXPECT_TRUE(capture.Contains(LogType::Exception,
                                 "PlatformManager.LoginResult expects one string argument"));
}

}  // namespace
