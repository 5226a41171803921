/*
 * Tests the Android bridge in both directions. Outgoing calls go from the bridge to a fake
 * activity, which records the method, its arguments and the form of call, and can be told to fail.
 * Incoming results are sent by name to the "GameManager" object and followed into the script
 * table. The log is checked along the way, both for the exact lines and for the absence of login
 * tokens. The last test replaces the fake with the desktop phone and runs a whole login.
 */
#include "platform/platform_manager_android.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/facade.h"
#include "tests/platform/bridge_fixture.h"
#include "util/log_tools.h"

namespace {

using engine::LogCapture;
using engine::LogType;
using platform_test::FakeActivity;
using Tessel::AppFacade;
using Tessel::LogTools;
using Tessel::PlatformManagerAndroid;

class AndroidBridgeTest : public platform_test::BridgeTest {
  protected:
    AndroidBridgeTest() {
        // Set before the bridge is registered, since the bridge is expected to hold this same
        // activity in jo. The member initializers below have already run when the constructor body
        // starts, so m_activity is not null here.
        engine::AndroidPlayer::SetCurrentActivity(m_activity);
        m_bridge = &Register<PlatformManagerAndroid>();
    }
    std::shared_ptr<FakeActivity> m_activity = std::make_shared<FakeActivity>();
    // Belongs to the facade set up by the fixture. A test that resets the facade has to register a
    // new bridge and use that one instead.
    PlatformManagerAndroid* m_bridge = nullptr;
};

TEST_F(AndroidBridgeTest, InitChannelIdTellsTheActivityAfterTheBase) {
    EXPECT_EQ(m_bridge->jo, m_activity);
    // "-99" and "1" are the answers before initialization; the channel and resource version then
    // change to 1001 and 12 from the packaged config.txt.
    EXPECT_EQ(m_bridge->GetChannelId(), "-99");
    EXPECT_EQ(m_bridge->getResVer(), "1");
    LogCapture capture;
    m_bridge->InitChannelId();
    // LogTools lines have to be flushed before the capture is read, or the entry count below could
    // miss some.
    LogTools::Flush();
    EXPECT_EQ(m_bridge->GetChannelId(), "1001");
    EXPECT_EQ(m_bridge->getResVer(), "12");
    // The app version stays at its initial "1", although the configuration carries
    // APK_VERSION=1.2.0.
    EXPECT_EQ(m_bridge->getAppVer(), "1");
    ASSERT_EQ(m_activity->calls.size(), 1u);
    EXPECT_EQ(m_activity->calls[0].method, "InitGameChannelId");
    EXPECT_EQ(m_activity->calls[0].args, std::vector<std::string>{"1001"});

    const auto entries = capture.Entries();
    // The order is fixed: the base class line, the Android line, and then the pair that an
    // ordinary CallMethod writes, an error entry followed by the line naming the method.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_NE(entries[0].message.find("------初始化渠道ID---PlatformManager------"),
              std::string::npos);
    EXPECT_NE(entries[1].message.find("------初始化渠道ID-----Anidroid----"), std::string::npos);
    EXPECT_EQ(entries[2].type, LogType::Error);
    EXPECT_NE(entries[3].message.find("------调用SDK方法(无返回)---------InitGameChannelId"),
              std::string::npos);
}

TEST_F(AndroidBridgeTest, CallMethodLogsTheChosenLineAndPassesEveryArgument) {
    struct Case {
        const char* method;
        std::vector<std::string> args;
        std::string line;
    };
    // The logged text depends on the method. Login and unknown methods log their own name, while
    // PayMonent logs its first argument up to the first comma: "A1,9.99,x" gives "A1", and "A2",
    // having no comma, is logged whole. The activity receives the arguments uncut in every case.
    const std::vector<Case> cases = {
        {"Login", {"qq", "x"}, "------调用AndroidSDK登录---------Login"},
        {"PayMonent", {"A1,9.99,x", "more"}, "------调用AndroidSDK,Pay---------A1"},
        {"PayMonent", {"A2"}, "------调用AndroidSDK,Pay---------A2"},
        {"ShowBar", {}, "------调用SDK方法(无返回)---------ShowBar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        m_activity->calls.clear();
        LogCapture capture;
        m_bridge->CallMethod(c.method, c.args);
        LogTools::Flush();
        const auto entries = capture.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].type, LogType::Error);
        EXPECT_NE(entries[0].message.find("-----------------USE SDK_________________"),
                  std::string::npos);
        // The stack trace follows the message.
        EXPECT_GT(entries[0].message.size(), entries[0].message.find("USE SDK") +
                                                 std::string("USE SDK_________________").size() +
                                                 1);
        EXPECT_EQ(entries[1].type, LogType::Log);
        // Compared by its ending, because LogTools puts text of its own in front of the line.
        EXPECT_TRUE(entries[1].message.ends_with(c.line)) << entries[1].message;
        ASSERT_EQ(m_activity->calls.size(), 1u);
        EXPECT_EQ(m_activity->calls[0].kind, "void");
        EXPECT_EQ(m_activity->calls[0].method, c.method);
        EXPECT_EQ(m_activity->calls[0].args, c.args);
    }

    m_activity->calls.clear();
    // The payment line needs a first argument, so an empty list throws before the activity is
    // called. Login has no such need: with the same empty list it reaches the activity, and the
    // failure seen below is the activity's own.
    EXPECT_THROW(m_bridge->CallMethod("PayMonent", {}), engine::IndexOutOfRangeError);
    EXPECT_TRUE(m_activity->calls.empty());
    m_activity->fail = true;
    EXPECT_THROW(m_bridge->CallMethod("Login", {}), engine::AndroidJavaException);
}

TEST_F(AndroidBridgeTest, ResultFormsReturnTheActivitysAnswer) {
    m_activity->intAnswer = -3;
    // 2 to the power 40 does not fit in 32 bits, so a result narrowed to int on the way would be
    // noticed.
    m_activity->longAnswer = int64_t{1} << 40;
    m_activity->stringAnswer = "text";
    LogCapture capture;
    EXPECT_EQ(m_bridge->CallMethodReturnInt("getLevel", {"a"}), -3);
    EXPECT_EQ(m_bridge->CallMethodReturnLong("getSDCardFreeSpace", {}), int64_t{1} << 40);
    EXPECT_EQ(m_bridge->CallMethodReturnString("getName", {"b", "c"}), "text");
    LogTools::Flush();
    EXPECT_TRUE(capture.Contains(LogType::Log, "------调用SDK方法(返回int)---------getLevel"));
    EXPECT_TRUE(
        capture.Contains(LogType::Log, "------调用SDK方法(long)---------getSDCardFreeSpace"));
    EXPECT_TRUE(capture.Contains(LogType::Log, "------调用SDK方法(返回string)---------getName"));
    ASSERT_EQ(m_activity->calls.size(), 3u);
    // The kind shows that each result form uses the matching activity call, which the returned
    // values alone would not prove for the arguments and order.
    EXPECT_EQ(m_activity->calls[0].kind, "int");
    EXPECT_EQ(m_activity->calls[1].kind, "long");
    EXPECT_EQ(m_activity->calls[2].kind, "string");
    EXPECT_EQ(m_activity->calls[2].args, (std::vector<std::string>{"b", "c"}));

    // Outside the copies and getIMEI, the activity's failures reach the caller.
    m_activity->fail = true;
    EXPECT_THROW(m_bridge->CallMethodReturnInt("x", {}), engine::AndroidJavaException);
    EXPECT_THROW(m_bridge->CallMethodReturnLong("x", {}), engine::AndroidJavaException);
    EXPECT_THROW(m_bridge->CallMethodReturnString("x", {}), engine::AndroidJavaException);
}

// Covers the three outcomes in turn: a non-empty answer is returned as it is, while an empty
// answer and a throwing activity both lead to the engine's device identifier.
TEST_F(AndroidBridgeTest, GetImeiFallsBackToTheDeviceIdentifier) {
    m_activity->stringAnswer = "356938035643809";
    EXPECT_EQ(m_bridge->getIMEI(), "356938035643809");
    m_activity->stringAnswer = "";
    EXPECT_EQ(m_bridge->getIMEI(), "device-7");
    m_activity->fail = true;
    EXPECT_EQ(m_bridge->getIMEI(), "device-7");
    // Includes the call that threw, since the fake records before failing. The fallback therefore
    // comes after asking the activity, not instead of it.
    for (const auto& call : m_activity->calls) {
        EXPECT_EQ(call.method, "getIMEI");
        EXPECT_EQ(call.kind, "string");
        EXPECT_TRUE(call.args.empty());
    }
}

TEST_F(AndroidBridgeTest, CopyFailuresAreLoggedNotThrown) {
    // No flush is needed in this test: the copy failures are matched as whole messages, without
    // the text LogTools puts in front.
    LogCapture capture;
    m_bridge->copyAssetRes("lua/lua.assetpack", "/data/lua/lua.assetpack");
    m_bridge->copyObbRes("/obb/main.obb", "/data/x");
    // Source first, destination second, both handed over unchanged.
    EXPECT_EQ(m_activity->calls[0].method, "CopyAssetRes");
    EXPECT_EQ(m_activity->calls[0].args,
              (std::vector<std::string>{"lua/lua.assetpack", "/data/lua/lua.assetpack"}));
    EXPECT_EQ(m_activity->calls[1].method, "CopyObbRes");
    EXPECT_EQ(m_activity->calls[1].args, (std::vector<std::string>{"/obb/main.obb", "/data/x"}));
    EXPECT_EQ(capture.Count(LogType::Error), 0u);

    m_activity->fail = true;
    EXPECT_NO_THROW(m_bridge->copyAssetRes("a", "b"));
    EXPECT_NO_THROW(m_bridge->copyObbRes("c", "d"));
    auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, LogType::Error);
    // The two copies word their failures differently: this one puts its own name in front of the
    // exception text, and copyObbRes logs the exception text alone.
    EXPECT_EQ(entries[0].message, "copyAssetRes err = boom in CopyAssetRes");
    EXPECT_EQ(entries[1].type, LogType::Error);
    EXPECT_EQ(entries[1].message, "boom in CopyObbRes");
}

TEST_F(AndroidBridgeTest, OnlyLoginAndReviceMethodReachTheScripts) {
    const std::string token = "tok-SECRET-0042";
    // The pieces join into a JSON text holding the token. The log may show only its size, which is
    // 37 characters here and 46 for the upload below.
    const std::string login = R"({"uid":"7","token":")" + token + R"("})";
    auto& gameManager = AppFacade::AppGameManager();
    LogCapture capture;
    // Sent by name to the object that carries the managers, the way results from the phone side
    // arrive.
    gameManager.SendMessage("LoginResult", login);
    const std::string upload = R"({"state":"pay-done","token":")" + token + R"("})";
    gameManager.SendMessage("ReviceMethod", upload);
    gameManager.SendMessage("PayResult", R"({"token":")" + token + R"("})");
    gameManager.SendMessage("SwitchAccountResult", login);
    gameManager.SendMessage("LogoutResult", std::string());
    LogTools::Flush();

    // The payload reaches the script whole, token included; only the log has to leave it out.
    EXPECT_EQ(ScriptsReceived(),
              (std::vector<std::string>{"LoginResult(1):" + login, "ReviceMethod(1):" + upload}));
    EXPECT_TRUE(capture.Contains(
        LogType::Log, "------SDK登录回调---------length=" + std::to_string(login.size())));
    EXPECT_TRUE(capture.Contains(
        LogType::Log, "------接受SDK上传参数---------length=" + std::to_string(upload.size())));
    // The receivers it does not override only write the base line.
    EXPECT_TRUE(capture.Contains(LogType::Error, "子类没有重写PayResultt--调用父类方法"));
    EXPECT_TRUE(capture.Contains(LogType::Error, "子类没有重写SwitchAccountResultt--调用父类方法"));
    EXPECT_TRUE(capture.Contains(LogType::Error, "子类没有重写LogoutResultt--调用父类方法"));
    // Two info lines from the overridden receivers and three error lines from the base ones. An
    // exact count also rules out an extra line that might carry the payload.
    EXPECT_EQ(capture.Entries().size(), 5u);

    for (const auto& entry : capture.Entries()) {
        EXPECT_EQ(entry.message.find(token), std::string::npos) << entry.message;
    }
    const std::string file = LogFile();
    // Shows first that the login line did reach the file, so the missing token below is not just
    // the result of an empty log.
    EXPECT_NE(file.find("------SDK登录回调"), std::string::npos);
    EXPECT_EQ(file.find(token), std::string::npos);
}

// The bridge against the desktop stand-in: a login answered later on the engine clock reaches
// the scripts with its token, which never reaches a log.
TEST_F(AndroidBridgeTest, DesktopLoginEndToEnd) {
    // Undoes the fixture's setup. Without a current activity the new bridge takes the desktop
    // phone, and the facade reset means that the object, the Lua manager and the script table have
    // to be made again before the bridge is registered.
    engine::AndroidPlayer::SetCurrentActivity(nullptr);
    AppFacade::Reset();
    engine::GameObject::Create("GameManager");
    AppFacade::Instance().AddManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
    // This stub stores the bare payload instead of the "Name(count):argument" form, so
    // ScriptsReceived returns JSON that can be parsed directly.
    Lua().Run("received = {} PlatformManager = { LoginResult = function(p) received[1] = p end }",
              "platform_manager");
    auto& bridge = Register<PlatformManagerAndroid>();
    auto phone = std::dynamic_pointer_cast<engine::DesktopPhone>(bridge.jo);
    ASSERT_TRUE(phone);

    LogCapture capture;
    bridge.CallMethod("Login", {});
    // The answer comes later on the engine clock, so the clock is moved on by 1.0 in ten steps
    // before looking for it.
    for (int i = 0; i < 10; ++i) {
        Step(0.1);
    }
    const auto received = ScriptsReceived();
    ASSERT_EQ(received.size(), 1u);
    const std::string token = engine::ParseJson(received[0], "login")["token"].get<std::string>();
    // An empty token would be found at position 0 of every message, so the searches below mean
    // something only with a real one.
    ASSERT_FALSE(token.empty());
    for (const auto& entry : capture.Entries()) {
        EXPECT_EQ(entry.message.find(token), std::string::npos) << entry.message;
    }
    EXPECT_EQ(LogFile().find(token), std::string::npos);
    EXPECT_EQ(phone->CallNames(), std::vector<std::string>{"Login"});

    // The free space comes from the data folder's file system.
    EXPECT_GT(bridge.CallMethodReturnLong("getSDCardFreeSpace", {}), 0);
}

}  // namespace
