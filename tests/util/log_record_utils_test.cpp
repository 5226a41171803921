/*
 * Runs the report sender against a real HTTP server started by the fixture and compares the raw
 * request targets that arrive with the expected records. A typical test boots a fresh engine as
 * some platform, registers a bridge that supplies channel and device id, sends a record, and steps
 * frames until a request or a log line shows up. Handler threads and the test thread share the
 * target list and the frame count under one mutex. Engine options have to be changed before Boot,
 * the report address after it.
 */
#include "util/log_record_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "frame/app_const.h"
#include "frame/default_pack_config.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "platform/platform_manager.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"
#include "util/game_utils.h"
#include "util/log_tools.h"

namespace {

using namespace std::string_view_literals;
using engine::LogCapture;
using engine::LogType;
using engine::RuntimePlatform;
using Tessel::AppConst;
using Tessel::AppFacade;
using Tessel::DefaultPackConfig;
using Tessel::GameUtils;
using Tessel::LogRecordUtils;
using Tessel::LogTools;
using Tessel::ManagerName;
using Tessel::PlatformManager;
using Tessel::UrlEncode;

constexpr std::string_view kSalt = "k3v9q2m8x1z7c4b6n5a0s2d8";
// CHANNEL_ID comes back as "unionId" and RES_VERSION as "ver" in the expected records. The lines
// end in CRLF, so a reader that kept the carriage return would show up in those values.
constexpr std::string_view kConfig = "CHANNEL_ID=1001\r\nAPK_VERSION=1.2.0\r\nRES_VERSION=12\r\n";

// A bridge whose native side answers "getIMEI" with `imei`.
class ImeiBridge : public PlatformManager {
  public:
    std::string CallMethodReturnString(std::string_view methodName,
                                       const std::vector<std::string>& p) override {
        if (methodName == "getIMEI" && p.empty()) {
            return imei;
        }
        return PlatformManager::CallMethodReturnString(methodName, p);
    }
    // Read on each call, so a test can change the answer between two records without registering a
    // new bridge.
    std::string imei = "imei-1";
};

// Percent-decoding with "+" as space, independent of the encoder under test.
std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            // Turns "%3a" into the single byte 0x3a; the loop then resumes behind the "a". The
            // bound i + 2 < size still admits an escape that ends the text, while a cut-off one
            // such as "%3" is copied literally by the last branch.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

class ReportTest : public tessel_test::EngineTest {
  protected:
    // Only prepares the package and the options; Boot starts the engine, so a test can still
    // change m_options. The "/late/" route is registered ahead of the catch-all because the server
    // takes the first pattern that matches, and "/.*" matches those paths too.
    ReportTest() : EngineTest(false) {
        WritePackage(m_package, true);
        m_options.application.deviceUniqueIdentifier = "device-7";
        m_options.application.deviceModel = "Pixel Test";
        // Answers only once the main thread has run many frames.
        m_server.Routes().Get(
            R"(/late/.*)", [this](const httplib::Request&, httplib::Response& response) {
                std::unique_lock lock(m_mutex);
                // Waiting releases the mutex, which lets FrameCounter::Update raise the count.
                // After 20 seconds the handler answers anyway, so it cannot hold a server thread
                // for good.
                m_framesChanged.wait_for(lock, std::chrono::seconds(20),
                                         [this] { return m_frames >= kLateFrames; });
                response.set_content("late-ok", "text/plain");
            });
        m_server.Routes().Get(R"(/.*)",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  {
                                      std::lock_guard lock(m_mutex);
                                      m_targets.push_back(request.target);
                                  }
                                  response.set_content("report-ok", "text/plain");
                              });
        m_server.Start();
    }
    ~ReportTest() override {
        LogTools::Writer()->Release();
        StopEngine();
        Reset();
    }

    static void WritePackage(const tessel_test::TempDir& package, bool withSalt,
                             std::string_view moreSettings = {}) {
        std::string settings = "http_host=report.test\n";
        if (withSalt) {
            settings += "report_salt=" + std::string(kSalt) + "\n";
        }
        settings += moreSettings;
        package.Write("Resources/settings.txt", settings);
        package.Write("Resources/config.txt", kConfig);
    }

    static void Reset() {
        AppFacade::Reset();
        DefaultPackConfig::ResetInstance();
        AppConst::ResetStatics();
        // This static handle would otherwise still refer to the sender object of the previous
        // engine.
        LogRecordUtils::gameUtilsGo.Reset();
    }

    // A fresh engine presenting itself as `platform`, reporting to the test server.
    void Boot(RuntimePlatform platform) {
        // Stopping and resetting come first, so that a test which boots several platforms starts
        // each one with fresh statics. The address is set last because Reset has just cleared the
        // AppConst statics.
        StopEngine();
        Reset();
        m_options.application.platform = platform;
        StartEngine();
        LogTools::Reopen();
        AppConst::SetHttpURL(m_server.Url("/"));
    }

    // The bridge on the "GameManager" object, its channel taken from the pack configuration.
    template <class T = ImeiBridge>
    T& RegisterBridge() {
        engine::GameObject::Create("GameManager");
        auto& facade = AppFacade::Instance();
        facade.AddManager<T>(ManagerName::ThirdPlatform);
        T& bridge = *facade.GetManager<T>(ManagerName::ThirdPlatform);
        bridge.InitChannelId();
        // Pushes out the log lines queued so far, so that a LogCapture opened after this call
        // starts behind them.
        LogTools::Flush();
        return bridge;
    }

    // Returns a copy taken under the lock, because handler threads may append while the caller
    // looks at it.
    std::vector<std::string> Targets() {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

    // Runs frames until `done` holds. The server and the transfers run on real threads, so the
    // limit is a time: a loaded machine may need many frames for one answer.
    template <class Predicate>
    bool StepUntil(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                // One last check at the limit: the condition may have become true since the loop
                // tested it.
                return done();
            }
            Step();
            std::this_thread::yield();
        }
        return true;
    }
    // Runs frames until the server has seen `count` requests (or the time limit has passed).
    std::vector<std::string> StepUntilReceived(size_t count) {
        // On a timeout the list simply comes back short, so callers have to compare its size.
        StepUntil([&] { return Targets().size() >= count; });
        return Targets();
    }
    // Runs frames until an information line holds `text`.
    bool StepUntilLogged(const LogCapture& capture, std::string_view text) {
        return StepUntil([&] { return capture.Contains(LogType::Log, text); });
    }

    static constexpr int kLateFrames = 6000;

    // Counts the frames for the "/late/" handler.
    struct FrameCounter : engine::Behaviour {
        explicit FrameCounter(ReportTest* test) : test(test) {}
        void Update() override {
            std::lock_guard lock(test->m_mutex);
            ++test->m_frames;
            test->m_framesChanged.notify_all();
        }
        ReportTest* test;
    };

    // Declared before the server, so that they outlive the handler threads that use them.
    std::mutex m_mutex;
    std::vector<std::string> m_targets;
    std::condition_variable m_framesChanged;
    int m_frames = 0;
    tessel_test::HttpServer m_server;
};

// A space becomes "+", so a literal "+" has to turn into %2b to stay distinguishable. Multi-byte
// characters are encoded byte by byte: é is 0xc3 0xa9 and gives %c3%a9. The sv suffix on the
// control-byte row keeps the leading NUL from ending the text at length zero.
TEST(UrlEncode, EscapesExactlyTheListedBytesInLowerCaseHex) {
    struct Case {
        std::string_view text;
        std::string_view encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"a b  c", "a+b++c"},
        {"@&;:<>=?\"'/\\!#%+$,{}|^[]`",
         "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
        {"\0\x1f\x7f\x80\xff"sv, "%00%1f%7f%80%ff"},
        {"\xc3\xa9", "%c3%a9"},
        {"AZaz09-_.~*()", "AZaz09-_.~*()"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.encoded;
    }
}

TEST_F(ReportTest, RecordsCarryTheKeysOfTheirEventAndPlatform) {
    struct Case {
        RuntimePlatform platform;
        std::string_view type;
        std::string tail;  // what follows "evn"
    };
    // Stops after "ram": because the value is the machine's own memory size, added when the
    // expected record is built. withPf swaps the "%d" for one digit: 1 for Android, 2 for iPhone,
    // 0 for the two desktop players.
    const std::string runclient = R"(,"ver":"12","pf":%d,"ua":"Pixel Test","ram":)";
    auto ram = [] { return std::to_string(engine::SystemInfo::SystemMemorySize()); };
    auto withPf = [&](char pf) {
        std::string tail = runclient;
        tail.replace(tail.find("%d"), 2, std::string(1, pf));
        return tail;
    };
    const Case cases[] = {
        {RuntimePlatform::LinuxPlayer, LogRecordUtils::DownFail, ""},
        {RuntimePlatform::Android, LogRecordUtils::DownRun, ""},
        {RuntimePlatform::Android, LogRecordUtils::InitGame, ""},
        {RuntimePlatform::Android, LogRecordUtils::RunClient, withPf('1')},
        {RuntimePlatform::IPhonePlayer, LogRecordUtils::RunClient, withPf('2')},
        {RuntimePlatform::LinuxPlayer, LogRecordUtils::RunClient, withPf('0')},
        {RuntimePlatform::WindowsPlayer, LogRecordUtils::RunClient, withPf('0')},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " on " + std::string(engine::PlatformName(c.platform)));
        Boot(c.platform);
        RegisterBridge();
        LogRecordUtils::Record(c.type, {"0"});
        // Boot does not clear the targets, so they pile up across the cases and the wait is for
        // the running total: the third case waits for three requests.
        auto targets = StepUntilReceived(++sent);
        ASSERT_EQ(targets.size(), sent);
        std::string expected = R"({"unionId":"1001","mid":"imei-1","evn":")" + std::string(c.type) +
                               "\"" + c.tail + (c.tail.empty() ? "" : ram()) + "}";
        EXPECT_EQ(Decode(targets.back()), "/a=" + expected);
        if (c.type == LogRecordUtils::RunClient) {
            EXPECT_EQ(nlohmann::ordered_json::parse(expected).size(), 7u);
            EXPECT_GT(engine::SystemInfo::SystemMemorySize(), 0);
        }
    }
}

TEST_F(ReportTest, TheRecordTravelsEncodedByteForByte) {
    Boot(RuntimePlatform::LinuxPlayer);
    RegisterBridge();
    LogCapture capture;
    LogRecordUtils::Record(LogRecordUtils::DownFail, {"1"});
    LogRecordUtils::Record(R"x({"k":"a b\"c","u":"é","s":"-_.~*()"})x");
    auto targets = StepUntilReceived(2);
    ASSERT_EQ(targets.size(), 2u);
    // The two requests may arrive in either order. Sorting puts the hand-written record first,
    // since the texts first differ at "k" against "u".
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(
        targets[0],
        "/a=%7b%22k%22%3a%22a+b%5c%22c%22%2c%22u%22%3a%22%c3%a9%22%2c%22s%22%3a%22-_.~*()%22%7d");
    EXPECT_EQ(targets[1],
              "/a=%7b%22unionId%22%3a%221001%22%2c%22mid%22%3a%22imei-1%22%2c%22evn%22%3a%"
              "22downfail%22%7d");
    // The answer's body goes to the information log.
    EXPECT_TRUE(StepUntilLogged(capture, "report-ok"));
}

// Only an empty answer or exactly "0" counts as no id. "00" is kept, so the comparison is by text
// and not by number.
TEST_F(ReportTest, MidFallsBackToTheEngineDeviceId) {
    Boot(RuntimePlatform::Android);
    auto& bridge = RegisterBridge();
    const std::pair<std::string, std::string> cases[] = {
        {"0", "device-7"}, {"", "device-7"}, {"00", "00"}, {"imei-1", "imei-1"}};
    for (const auto& [answer, mid] : cases) {
        bridge.imei = answer;
        auto record = nlohmann::ordered_json::parse(LogRecordUtils::GetJsonStr("downfail", {"1"}));
        EXPECT_EQ(record["mid"], mid) << "answer \"" << answer << "\"";
    }
}

// Without an override for "getIMEI" the record ends up with the engine's device id. The empty
// parameter list is enough for this event: the record has the same three keys as with parameters.
TEST_F(ReportTest, TheBaseBridgeReportsTheEngineDeviceId) {
    Boot(RuntimePlatform::LinuxPlayer);
    RegisterBridge<PlatformManager>();
    EXPECT_EQ(LogRecordUtils::GetJsonStr("downfail", {}),
              R"({"unionId":"1001","mid":"device-7","evn":"downfail"})");
}

TEST_F(ReportTest, WithoutABridgeNothingIsSent) {
    Boot(RuntimePlatform::Android);
    EXPECT_THROW(LogRecordUtils::GetJsonStr("downfail", {"1"}), engine::MissingReferenceError);
    EXPECT_THROW(LogRecordUtils::Record("runclient", {"0"}), engine::MissingReferenceError);
    EXPECT_FALSE(LogRecordUtils::gameUtilsGo);

    // A later report, once the bridge is there, is the only one the server sees.
    RegisterBridge();
    LogCapture capture;
    LogRecordUtils::Record("downfail", {"1"});
    ASSERT_TRUE(StepUntilLogged(capture, "report-ok"));
    // Ten more frames give a stray request from the failed calls time to show up before the count
    // is checked.
    for (int i = 0; i < 10; ++i) {
        Step();
    }
    EXPECT_EQ(Targets().size(), 1u);
}

TEST_F(ReportTest, ANetworkErrorOnlyWritesAnInformationLine) {
    Boot(RuntimePlatform::LinuxPlayer);
    AppConst::SetHttpURL("http://127.0.0.1:" + std::to_string(tessel_test::ClosedLoopbackPort()) +
                         "/");
    LogCapture capture;
    LogRecordUtils::Record(R"({"evn":"downfail"})");
    EXPECT_TRUE(StepUntilLogged(capture, "Couldn't connect to server"));
    EXPECT_EQ(capture.Count(LogType::Error), 0u);
    EXPECT_EQ(capture.Count(LogType::Exception), 0u);
}

// The handler holds its answer back until 6000 frames have run, so the sender has to keep the
// transfer alive across frames instead of giving up after some number of them. The default limit
// of 30 seconds leaves room for the handler's own 20.
TEST_F(ReportTest, AnAnswerManyFramesLaterStillReachesTheLog) {
    Boot(RuntimePlatform::LinuxPlayer);
    engine::GameObject::Create("FrameCounter")->AddComponent<FrameCounter>(this);
    AppConst::SetHttpURL(m_server.Url("/late/"));
    LogCapture capture;
    LogRecordUtils::Record(R"({"evn":"downfail"})");
    EXPECT_TRUE(StepUntilLogged(capture, "late-ok"));
}

TEST_F(ReportTest, AReportToASilentServerTimesOutAfterTheSetting) {
    tessel_test::TempDir package;
    // With 0.2 seconds in place of the default 30, the timeout falls well inside the 20 seconds
    // that StepUntil allows.
    WritePackage(package, true, "http_get_timeout_seconds=0.2\n");
    m_options.application.packagePath = package.Path();
    Boot(RuntimePlatform::LinuxPlayer);
    tessel_test::SilentLoopbackPort silent;
    AppConst::SetHttpURL("http://127.0.0.1:" + std::to_string(silent.Port()) + "/");
    LogCapture capture;
    LogRecordUtils::Record(R"({"evn":"downfail"})");
    EXPECT_TRUE(StepUntilLogged(capture, "timed out"));
    EXPECT_EQ(capture.Count(LogType::Error), 0u);
    // The package folder is a local and goes away before the fixture's destructor runs, so the
    // engine is stopped while the folder still exists.
    StopEngine();
}

// A value counts only if the whole text is a finite number above zero: "5s" fails on its trailing
// letter, "0", "-1" and "inf" on their range. Those fall back to 30 with an error that names the
// setting, while an absent setting gives 30 silently.
TEST_F(ReportTest, TheTimeLimitComesFromTheSettingOrItsDefault) {
    struct Case {
        std::string_view settings;
        double seconds;
        bool error;
    };
    const Case cases[] = {
        {"", 30, false},
        {"http_get_timeout_seconds=0.5\n", 0.5, false},
        {"http_get_timeout_seconds=12\n", 12, false},
        {"http_get_timeout_seconds=soon\n", 30, true},
        {"http_get_timeout_seconds=0\n", 30, true},
        {"http_get_timeout_seconds=-1\n", 30, true},
        {"http_get_timeout_seconds=inf\n", 30, true},
        {"http_get_timeout_seconds=5s\n", 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        tessel_test::TempDir package;
        WritePackage(package, true, c.settings);
        m_options.application.packagePath = package.Path();
        Boot(RuntimePlatform::LinuxPlayer);
        LogCapture capture;
        EXPECT_EQ(Tessel::SendGetTimeoutSeconds(), c.seconds);
        EXPECT_EQ(capture.Contains(LogType::Error, "http_get_timeout_seconds"), c.error);
        if (c.error) {
            // A bad value costs nothing but the error: the report still goes out.
            RegisterBridge();
            LogRecordUtils::Record("downfail", {"1"});
            EXPECT_TRUE(StepUntilLogged(capture, "report-ok"));
        }
        StopEngine();
    }
}

TEST_F(ReportTest, OneSenderObjectServesOverlappingReports) {
    Boot(RuntimePlatform::LinuxPlayer);
    LogRecordUtils::Record("first");
    ASSERT_TRUE(LogRecordUtils::gameUtilsGo);
    // Kept to compare identity: the second report is made before another frame has run and must
    // reuse this object.
    engine::GameObject* sender = LogRecordUtils::gameUtilsGo.Get();
    EXPECT_EQ(&sender->GetScene(), &engine::Scenes::Active());
    EXPECT_NE(sender->GetComponent<GameUtils>(), nullptr);
    LogRecordUtils::Record("second");
    EXPECT_EQ(LogRecordUtils::gameUtilsGo.Get(), sender);
    auto targets = StepUntilReceived(2);
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/a=first", "/a=second"}));

    // Once the sender is gone, the next report makes a new one.
    engine::Object::DestroyImmediate(sender);
    // The handle has to notice that its object was destroyed; otherwise this report would go to a
    // sender that no longer exists.
    LogRecordUtils::Record("third");
    ASSERT_TRUE(LogRecordUtils::gameUtilsGo);
    EXPECT_EQ(StepUntilReceived(3).size(), 3u);
}

TEST_F(ReportTest, GetResultNamesThePlatformAsTheEngineDoes) {
    const std::pair<RuntimePlatform, std::string> cases[] = {
        {RuntimePlatform::LinuxPlayer, "LinuxPlayer"},
        {RuntimePlatform::WindowsPlayer, "WindowsPlayer"},
        {RuntimePlatform::Android, "Android"},
        {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},
    };
    for (const auto& [platform, name] : cases) {
        Boot(platform);
        EXPECT_EQ(LogRecordUtils::GetResult("uid=5"),
                  "uid=5&device=device-7&time=1&platform=" + name);
    }
}

// Parameters are joined to the tag with commas, giving "downfail,1,2", and an empty list leaves
// the bare name without a trailing comma. The signature covers the values run together, without
// the "&", "=" and key names of the query.
TEST_F(ReportTest, GetParamSignsTheTagWithTheSalt) {
    Boot(RuntimePlatform::LinuxPlayer);
    LogCapture capture;
    // Expected signatures: md5 of "qn7httpTopic" + tag + "httpServer" + the test salt.
    EXPECT_EQ(LogRecordUtils::GetParam("downfail", {"1", "2"}),
              "app=qn7&topic=httpTopic&serverId=httpServer&tag=downfail,1,2"
              "&sign=28eb233a84c2669900c65f8041cf5cfb");
    EXPECT_EQ(LogRecordUtils::GetParam("downfail", {}),
              "app=qn7&topic=httpTopic&serverId=httpServer&tag=downfail"
              "&sign=55e614fee268b2a7ae42a92bdcfb9b87");
    for (const auto& entry : capture.Entries()) {
        EXPECT_EQ(entry.message.find(kSalt), std::string::npos);
    }
}

// A missing salt does not keep the engine from booting. It surfaces as an ArgumentError once a
// signature is needed, and the message has to carry the setting's key.
TEST_F(ReportTest, GetParamWithoutTheSaltNamesTheSetting) {
    tessel_test::TempDir package;
    WritePackage(package, false);
    m_options.application.packagePath = package.Path();
    Boot(RuntimePlatform::LinuxPlayer);
    try {
        LogRecordUtils::GetParam("downfail", {"1"});
        FAIL() << "no error without the salt";
    } catch (const engine::ArgumentError& error) {
        EXPECT_NE(std::string(error.what()).find("report_salt"), std::string::npos);
    }
    StopEngine();
}

}  // namespace
