/*
 * Tests the iOS bridge against a fake native application. Only the login and payment calls go out
 * to native code; the calls that return a value answer with fixed results. In the other direction,
 * results sent by name to "GameManager" are passed to the scripts by all five receivers, which log
 * the length of a payload at most.
 */
#include "platform/platform_manager_ios.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/facade.h"
#include "tests/platform/bridge_fixture.h"
#include "util/log_tools.h"

namespace {

using engine::LogCapture;
using engine::LogType;
using Tessel::AppFacade;
using Tessel::LogTools;
using Tessel::PlatformManagerIos;

// Notes each native call as one string, with the order text after a colon, so that a single list
// comparison checks calls, order and argument together.
class FakeIosApplication : public engine::IosApplication {
  public:
    void loginABC() override { calls.push_back("loginABC"); }
    void KorviPay(const std::string& order) override { calls.push_back("KorviPay:" + order); }
    std::vector<std::string> calls;
};

class IosBridgeTest : public platform_test::BridgeTest {
  protected:
    IosBridgeTest() {
        // The native application is installed before the bridge is registered, as the Android
        // fixture does with its activity.
        engine::SetIosApplication(m_native);
        m_bridge = &Register<PlatformManagerIos>();
    }
    std::shared_ptr<FakeIosApplication> m_native = std::make_shared<FakeIosApplication>();
    PlatformManagerIos* m_bridge = nullptr;
};

TEST_F(IosBridgeTest, InitChannelIdLogsTheIosLineAfterTheBase) {
    LogCapture capture;
    m_bridge->InitChannelId();
    LogTools::Flush();
    EXPECT_EQ(m_bridge->GetChannelId(), "1001");
    const auto entries = capture.Entries();
    // Just the base line and the iOS line. Unlike on Android, initialization makes no native call,
    // so no call lines follow.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].message.find("------初始化渠道ID---PlatformManager------"),
              std::string::npos);
    EXPECT_NE(entries[1].message.find("------初始化渠道ID----Ios-----"), std::string::npos);
    EXPECT_TRUE(m_native->calls.empty());
}

TEST_F(IosBridgeTest, OnlyLoginAndPayReachTheNativeSide) {
    LogCapture capture;
    // loginABC takes no parameters, so the arguments of Login go no further than the bridge.
    m_bridge->CallMethod("Login", {"ignored"});
    // Only the first argument is handed on, and it is both sent and logged whole; the Android
    // bridge logs just the part before the first comma.
    m_bridge->CallMethod("PayMonent", {"A1,9.99,x", "more"});
    // A method other than the two known ones is dropped without a log line, which is why only two
    // entries are expected.
    m_bridge->CallMethod("ShowBar", {"x"});
    LogTools::Flush();
    EXPECT_EQ(m_native->calls, (std::vector<std::string>{"loginABC", "KorviPay:A1,9.99,x"}));
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].message.ends_with("------调用IOSSDK登录---------Login"));
    EXPECT_TRUE(entries[1].message.ends_with("------调用IOSSDK,Pay---------A1,9.99,x"));
    // With no arguments there is no order to pass on. The call throws, and the native list keeps
    // its two entries.
    EXPECT_THROW(m_bridge->CallMethod("PayMonent", {}), engine::IndexOutOfRangeError);
    EXPECT_EQ(m_native->calls.size(), 2u);
}

TEST_F(IosBridgeTest, ResultFormsAnswerWithoutTheNativeSide) {
    for (const char* name : {"getIMEI", "getSDCardFreeSpace", "anything", ""}) {
        SCOPED_TRACE(name);
        LogCapture capture;
        // The answers do not depend on the name: text "0" and zero for both number forms. Each
        // call is still logged under the name it was given.
        EXPECT_EQ(m_bridge->CallMethodReturnString(name, {"a"}), "0");
        EXPECT_EQ(m_bridge->CallMethodReturnInt(name, {}), 0);
        EXPECT_EQ(m_bridge->CallMethodReturnLong(name, {}), 0);
        LogTools::Flush();
        EXPECT_TRUE(capture.Contains(LogType::Log,
                                     "------调用SDK方法(返回string)---------" + std::string(name)));
        EXPECT_TRUE(capture.Contains(LogType::Log,
                                     "------调用SDK方法(返回int)---------" + std::string(name)));
        EXPECT_TRUE(
            capture.Contains(LogType::Log, "------调用SDK方法(long)---------" + std::string(name)));
    }
    EXPECT_TRUE(m_native->calls.empty());
    // Not overridden: the engine's device identifier.
    EXPECT_EQ(m_bridge->getIMEI(), "device-7");
}

TEST_F(IosBridgeTest, EveryReceiverReachesTheScriptsAndNoTokenIsLogged) {
    // The login text built from this token is 37 characters long and the payment text 40, and
    // those lengths are what the log lines below must show.
    const std::string token = "tok-SECRET-0099";
    const std::string login = R"({"uid":"7","token":")" + token + R"("})";
    const std::string pay = R"({"order":"A1","token":")" + token + R"("})";
    auto& gameManager = AppFacade::AppGameManager();
    LogCapture capture;
    gameManager.SendMessage("LoginResult", login);
    gameManager.SendMessage("PayResult", pay);
    gameManager.SendMessage("SwitchAccountResult", login);
    // The text sent with a logout is not passed on. The script still gets one argument, an empty
    // string, hence "LogoutResult(1):" with nothing after the colon.
    gameManager.SendMessage("LogoutResult", std::string("ignored"));
    const std::string upload = R"({"note":"n","token":")" + token + R"("})";
    gameManager.SendMessage("ReviceMethod", upload);
    LogTools::Flush();

    EXPECT_EQ(ScriptsReceived(), (std::vector<std::string>{
                                     "LoginResult(1):" + login,
                                     "PayResult(1):" + pay,
                                     "SwitchAccountResult(1):" + login,
                                     "LogoutResult(1):",
                                     "ReviceMethod(1):" + upload,
                                 }));
    const std::string length = "length=" + std::to_string(login.size());
    EXPECT_TRUE(capture.Contains(LogType::Log, "------SDK登录回调---------" + length));
    EXPECT_TRUE(capture.Contains(LogType::Log,
                                 "------SDK支付回调---------length=" + std::to_string(pay.size())));
    EXPECT_TRUE(capture.Contains(LogType::Log, "------SDK切换账号回调---------" + length));
    // The logout line carries no length, as there is no payload to measure.
    EXPECT_TRUE(capture.Contains(LogType::Log, "------SDK登出回调---------"));
    EXPECT_TRUE(capture.Contains(
        LogType::Log, "------接受SDK上传参数---------length=" + std::to_string(upload.size())));
    // An error entry would mean that a base class receiver had run in place of an override.
    EXPECT_EQ(capture.Count(LogType::Error), 0u);
    for (const auto& entry : capture.Entries()) {
        EXPECT_EQ(entry.message.find(token), std::string::npos) << entry.message;
    }
    EXPECT_EQ(LogFile().find(token), std::string::npos);
}

}  // namespace
