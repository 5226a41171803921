/*
 * Drives the desktop phone through calls made by name and checks what comes back: return values
 * and exceptions at once, a record of the calls, and messages that reach the "GameManager" object
 * while frames run. The fixture resets the shared phone before and after each test, and a receiver
 * component stores each message for the tests to filter by name. Files in the data folder outlive
 * a reset, which is how the tests check that the device id is kept and that a new phone takes up
 * its settings. Copies finish on a worker and are awaited by wall time, while scripted answers
 * depend on stepped frames and engine time.
 */
#include "engine/platform/desktop_phone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/core/component.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/main_thread.h"
#include "engine/platform/android_activity.h"
#include "engine/platform/ios_native.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::DesktopPhone;
using engine::LogCapture;
using engine::LogType;

// Stands in for the shell's "GameManager": records what the phone side calls by name.
class Receivers : public engine::Behaviour {
  public:
    struct Received {
        std::string receiver;
        std::string argument;
        bool onMainThread;
    };
    std::vector<Received> received;

  protected:
    // Listening starts when the component is added, so the handlers are in place before a test
    // makes its first call.
    void Awake() override {
        for (const char* name :
             {"androidCopyFileCall", "LoginResult", "PayResult", "ReviceMethod"}) {
            // The name is captured by value: it points to a string literal, so it stays valid long
            // after the loop variable is gone.
            ListenMessage(name, [this, name](const engine::MessageArgument& argument) {
                // The thread is asked for inside the handler, so the entry tells where the message
                // was delivered, not where the test later reads it.
                received.push_back(
                    {name, std::get<std::string>(argument), engine::MainThread::IsMainThread()});
            });
        }
    }
};

class DesktopPhoneTest : public tessel_test::EngineTest {
  protected:
    // The reset comes first so that no calls, answers or settings of an earlier phone reach the
    // new receiver.
    DesktopPhoneTest() {
        DesktopPhone::Reset();
        m_receivers = engine::GameObject::Create("GameManager")->AddComponent<Receivers>();
    }
    // This body runs before the base fixture is torn down, so the phone goes while the engine and
    // the data folder still exist.
    ~DesktopPhoneTest() override { DesktopPhone::Reset(); }

    // Returns copies in order of arrival, so a result stays valid when later frames append to the
    // list.
    std::vector<Receivers::Received> Received(const std::string& receiver) const {
        std::vector<Receivers::Received> found;
        for (const auto& entry : m_receivers->received) {
            if (entry.receiver == receiver) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // Runs frames while the copy worker works, bounded by wall time rather than a frame count.
    void StepUntilCopied(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Received("androidCopyFileCall").size() < count &&
               std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::yield();
        }
        // The loop also ends when more reports than asked for have come, so the equality catches a
        // copy reported twice by then.
        ASSERT_EQ(Received("androidCopyFileCall").size(), count);
    }

    // Only writes the file. The tests have it read by a phone made afterwards or by an explicit
    // LoadSettings.
    void WriteSettings(const std::string& text) {
        m_data.Write("desktop-phone/settings.json", text);
    }

    Receivers* m_receivers = nullptr;
};

TEST_F(DesktopPhoneTest, CopiesRunOnTheWorkerAndEveryOneIsReportedOnTheMainThread) {
    m_package.Write("StreamingAssets/files.txt", "a|1\n");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. With the 0xff at the end, the 8 bytes show that copies are binary.
    m_package.Write("StreamingAssets/lua/lua.assetpack", std::string("\0bundle\xff", 8));
    // An older file at the destination shows that a copy replaces what is there.
    m_data.Write("framework/files.txt", "old");
    const std::string data = m_data.Path();
    // The first two copies succeed. The other four fail for one reason each: no such source, a
    // destination that climbs out of the data folder, a source that climbs out of the package, and
    // a relative destination.
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"files.txt", data + "/framework/files.txt"},
        {"lua/lua.assetpack", data + "/framework/lua/lua.assetpack"},
        {"missing/none.txt", data + "/framework/missing/none.txt"},
        {"files.txt", data + "/framework/../../escaped.txt"},
        {"../Resources/x.txt", data + "/framework/x.txt"},
        {"files.txt", "framework/relative.txt"},
    };
    auto phone = DesktopPhone::Current();
    LogCapture capture;
    phone->Call("initFileExt", {""});
    for (const auto& [source, destination] : copies) {
        phone->Call("CopyAssetRes", {source, destination});
    }
    // Queuing copies does not end the batch; it stays open until closeFileExt.
    EXPECT_TRUE(phone->BatchOpen());
    StepUntilCopied(copies.size());
    phone->Call("closeFileExt", {});
    EXPECT_FALSE(phone->BatchOpen());
    EXPECT_EQ(phone->PendingCopies(), 0u);

    // One report per copy, in order, failed ones included, all on the main thread.
    const auto reports = Received("androidCopyFileCall");
    for (size_t i = 0; i < copies.size(); ++i) {
        // The report carries the destination exactly as it was passed, for failures too, so a
        // report alone does not mean that the file exists.
        EXPECT_EQ(reports[i].argument, copies[i].second);
        EXPECT_TRUE(reports[i].onMainThread);
    }
    EXPECT_EQ(m_data.Read("framework/files.txt"), "a|1\n");
    EXPECT_EQ(m_data.Read("framework/lua/lua.assetpack"), std::string("\0bundle\xff", 8));
    EXPECT_FALSE(m_data.Exists("framework/missing/none.txt"));
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(data).parent_path() / "escaped.txt"));
    EXPECT_FALSE(m_data.Exists("framework/x.txt"));
    // One error for each of the four refused copies; the messages below tell the reasons apart.
    EXPECT_EQ(capture.Count(LogType::Error), 4u);
    EXPECT_TRUE(capture.Contains(LogType::Error, "is missing"));
    EXPECT_TRUE(capture.Contains(LogType::Error, "outside the data folder"));
    EXPECT_TRUE(capture.Contains(LogType::Error, "not a path inside the package"));
    EXPECT_TRUE(capture.Contains(LogType::Error, "not an absolute path"));

    EXPECT_EQ(
        phone->CallNames(),
        (std::vector<std::string>{"initFileExt", "CopyAssetRes", "CopyAssetRes", "CopyAssetRes",
                                  "CopyAssetRes", "CopyAssetRes", "CopyAssetRes", "closeFileExt"}));
    EXPECT_EQ(phone->Calls()[1].args, (std::vector<std::string>{"files.txt", copies[0].second}));
}

TEST_F(DesktopPhoneTest, AStandInDroppedWithCopiesAndAnswersPendingDeliversNothing) {
    m_package.Write("StreamingAssets/a.txt", "a");
    auto phone = DesktopPhone::Current();
    phone->Call("Login", {});
    phone->Call("CopyAssetRes", {"a.txt", m_data.File("framework/a.txt")});
    // The test lets go of its own handle as well, so that it does not keep the phone alive through
    // the reset.
    phone.reset();
    DesktopPhone::Reset();
    // 40 frames of 0.1 s make 4 s of engine time, far beyond the 0.6 s within which a default
    // login answer arrives.
    for (int i = 0; i < 40; ++i) {
        Step(0.1);
    }
    EXPECT_TRUE(m_receivers->received.empty());
}

TEST_F(DesktopPhoneTest, DeviceServicesAnswerAtOnce) {
    auto phone = DesktopPhone::Current();
    const int64_t free = phone->CallLong("getSDCardFreeSpace", {});
    EXPECT_GT(free, 0);
    // A folder not made yet is measured on the file system that will hold it.
    EXPECT_NEAR(DesktopPhone::FreeMegabytes(m_data.Path() + "/not/yet/made"), free, 64);

    const std::string imei = phone->CallString("getIMEI", {});
    ASSERT_EQ(imei.size(), 15u);
    EXPECT_EQ(imei.find_first_not_of("0123456789"), std::string::npos);
    DesktopPhone::Reset();
    // A new phone gives the same id, so it comes from the data folder and not from memory.
    EXPECT_EQ(DesktopPhone::Current()->CallString("getIMEI", {}), imei);

    // A damaged id file gets a new id, which is kept from then on.
    m_data.Write("desktop-phone/imei", "12ab\n");
    DesktopPhone::Reset();
    LogCapture capture;
    const std::string renewed = DesktopPhone::Current()->CallString("getIMEI", {});
    EXPECT_EQ(renewed.size(), 15u);
    EXPECT_TRUE(capture.Contains(LogType::Warning, "malformed"));
    EXPECT_EQ(m_data.Read("desktop-phone/imei"), renewed + "\n");

    // The handle from the start of the test still points to a phone dropped by the resets, so the
    // current one is fetched again.
    phone = DesktopPhone::Current();
    std::vector<std::string> restarts;
    // The handler refers to a local vector, so it may run only while this test body does.
    phone->SetRestartHandler([&](const std::string& delay) { restarts.push_back(delay); });
    phone->Call("doRestart", {"500"});
    phone->Call("ExInterface", {"UpdateGame#204#1"});
    phone->Call("InitGameChannelId", {"1001"});
    EXPECT_EQ(restarts, std::vector<std::string>{"500"});
    EXPECT_EQ(phone->RestartRequests(), std::vector<std::string>{"500"});
    EXPECT_EQ(phone->ChannelId(), "1001");
    EXPECT_EQ(phone->Calls().back(), (DesktopPhone::PhoneCall{"InitGameChannelId", {"1001"}}));

    // What a phone would refuse, the stand-in refuses too, and still records.
    EXPECT_THROW(phone->Call("NoSuchThing", {"x"}), engine::AndroidJavaException);
    // The kind of result is part of the match, as in a Java method lookup: doRestart exists, but
    // not as a call returning a long.
    EXPECT_THROW(phone->CallLong("doRestart", {"500"}), engine::AndroidJavaException);
    EXPECT_THROW(phone->Call("CopyAssetRes", {"only-one"}), engine::AndroidJavaException);
    // The call is recorded before or despite its refusal, so the one with too few arguments is the
    // last entry.
    EXPECT_EQ(phone->Calls().back().method, "CopyAssetRes");
    EXPECT_THROW(engine::AndroidPlayer::GetStatic("otherField"), engine::AndroidJavaException);
    EXPECT_EQ(engine::AndroidPlayer::GetStatic("currentActivity"), DesktopPhone::Current());
}

TEST_F(DesktopPhoneTest, TheScriptedSdkAnswersLaterOnTheEngineClock) {
    auto phone = DesktopPhone::Current();
    phone->Call("Login", {});
    // The iOS entry points end up in the same phone: they share its receivers and its call record.
    engine::loginABC();
    engine::KorviPay("A1,9.99,x");
    phone->Call("PayMonent", {"B2,1.00"});
    // Four frames reach 0.4 s, too early for an answer; the next one of 0.2 s reaches 0.6 s, when
    // all four are due.
    for (int i = 0; i < 4; ++i) {
        Step(0.1);
    }
    EXPECT_TRUE(m_receivers->received.empty());
    Step(0.2);

    const auto logins = Received("LoginResult");
    ASSERT_EQ(logins.size(), 2u);
    const auto login = engine::ParseJson(logins[0].argument, "login");
    EXPECT_EQ(login["code"], 0);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(login["token"].get<std::string>().rfind("desktop-session-", 0), 0u);
    EXPECT_EQ(login["uid"], "desktop-" + phone->CallString("getIMEI", {}));
    // Every login gets its own session.
    EXPECT_NE(engine::ParseJson(logins[1].argument, "login")["token"], login["token"]);

    const auto pays = Received("PayResult");
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(engine::ParseJson(pays[0].argument, "pay")["order"], "A1,9.99,x");
    const auto revices = Received("ReviceMethod");
    ASSERT_EQ(revices.size(), 1u);
    const auto androidPay = engine::ParseJson(revices[0].argument, "pay");
    // The Android payment answer goes through ReviceMethod and names its target in "method", while
    // the iOS one goes straight to PayResult.
    EXPECT_EQ(androidPay["method"], "PayResult");
    EXPECT_EQ(androidPay["order"], "B2,1.00");
    // The getIMEI at the end is this test's own call, made above to work out the expected uid.
    EXPECT_EQ(phone->CallNames(),
              (std::vector<std::string>{"Login", "loginABC", "KorviPay", "PayMonent", "getIMEI"}));
}

TEST_F(DesktopPhoneTest, ASettingsFileShapesAnswersAndFailures) {
    WriteSettings(R"({
        "answers": {"getSDCardFreeSpace": 7, "getIMEI": ""},
        "failures": ["doRestart"],
        "sdk": {
            "Login": [{"receiver": "LoginResult", "delayFrames": 2,
                       "payload": {"code": -1, "msg": "cancelled", "echo": "{arg0}"}}],
            "PayMonent": [{"receiver": "PayResult", "payload": "refused {arg0}", "delaySeconds": 0},
                          {"receiver": "ReviceMethod", "delayFrames": 3}]
        }
    })");
    auto phone = DesktopPhone::Current();
    EXPECT_EQ(phone->CallLong("getSDCardFreeSpace", {}), 7);
    EXPECT_EQ(phone->CallInt("getSDCardFreeSpace", {}), 7);
    // An empty text is a valid answer and does not bring back the generated id.
    EXPECT_EQ(phone->CallString("getIMEI", {}), "");
    EXPECT_THROW(phone->Call("doRestart", {"500"}), engine::AndroidJavaException);

    phone->Call("Login", {"say \"hi\""});
    phone->Call("PayMonent", {"C3"});
    // Frame by frame: the answer with a delay of 0 s is there after the first frame, the login
    // with 2 frames after the second, and the one with 3 after the third.
    Step();
    EXPECT_TRUE(Received("LoginResult").empty());
    ASSERT_EQ(Received("PayResult").size(), 1u);
    EXPECT_EQ(Received("PayResult")[0].argument, "refused C3");
    Step();
    ASSERT_EQ(Received("LoginResult").size(), 1u);
    const auto login = engine::ParseJson(Received("LoginResult")[0].argument, "login");
    EXPECT_EQ(login["code"], -1);
    // The quotes survive parsing, so arguments put into a JSON payload are escaped.
    EXPECT_EQ(login["echo"], "say \"hi\"");
    EXPECT_TRUE(Received("ReviceMethod").empty());
    Step();
    ASSERT_EQ(Received("ReviceMethod").size(), 1u);
    // An answer without a payload delivers an empty JSON object.
    EXPECT_EQ(Received("ReviceMethod")[0].argument, "{}");
    // iOS login keeps its default.
    engine::loginABC();
    for (int i = 0; i < 10; ++i) {
        Step(0.1);
    }
    // One result from the scripted Login and one from loginABC, which the settings do not mention.
    EXPECT_EQ(Received("LoginResult").size(), 2u);
}

TEST_F(DesktopPhoneTest, ABadSettingsFileIsAClearErrorAndChangesNothing) {
    WriteSettings(R"({"answers": {"getSDCardFreeSpace": 7}})");
    auto phone = DesktopPhone::Current();
    const std::string path = phone->SettingsPath();
    struct Case {
        const char* text;
        const char* error;
    };
    // Each text has one defect, paired with a part of the message that must name it. Misspelt keys
    // are refused, not ignored.
    const Case cases[] = {
        {"{not json", "Desktop phone settings"},
        {"[]", "is not a JSON object"},
        {R"({"answers": {"x": 1.5}})", "neither a text nor a whole number"},
        {R"({"failures": "getIMEI"})", "\"failures\" is not an array"},
        {R"({"sdk": {"Nope": []}})", "unknown call \"Nope\""},
        {R"({"sdk": {"Login": [{"payload": {}}]}})", "needs a receiver name"},
        {R"({"sdk": {"Login": [{"receiver": "A", "delayFrames": -1}]}})", "delayFrames"},
        {R"({"sdk": {"Login": [{"receiver": "A", "delayFrames": 1, "delaySeconds": 1}]}})", "both"},
        {R"({"sdk": {"Login": [{"receiver": "A", "delay": 1}]}})", "unknown key \"delay\""},
        {R"({"answer": {}})", "unknown key \"answer\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteSettings(c.text);
        try {
            phone->LoadSettings(path);
            ADD_FAILURE() << "accepted";
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        // Still 7 after each refused file: a load takes effect as a whole or not at all.
        EXPECT_EQ(phone->CallLong("getSDCardFreeSpace", {}), 7);
    }
    EXPECT_THROW(phone->LoadSettings(path + ".none"), engine::IoError);

    // A stand-in made over a bad file says so and keeps its defaults.
    WriteSettings(R"({"answers": 3})");
    DesktopPhone::Reset();
    // The capture starts before the new phone is made, because the error is logged while that
    // phone reads its settings.
    LogCapture capture;
    phone = DesktopPhone::Current();
    EXPECT_TRUE(capture.Contains(LogType::Error, "uses its defaults"));
    EXPECT_EQ(phone->CallString("getIMEI", {}).size(), 15u);
}

}  // namespace
