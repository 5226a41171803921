/*
 * Checks where the start-up settings come from and which source wins: the packaged config and
 * server settings, the version and override files in the data folder, and values set at run time.
 * Make writes the wanted files and returns a new DefaultPackConfig over them, and the tests then
 * compare its getters. The instance and the AppConst values are shared by the whole process, so
 * the fixture resets them on both sides of a test. The files stay on disk between two calls of
 * Make in one test, which some tests rely on and others must undo.
 */
#include "frame/default_pack_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"
#include "frame/app_const.h"
#include "tests/support/engine_fixture.h"
#include "util/util.h"

namespace {

using Tessel::AppConst;
using Tessel::DefaultPackConfig;

// Gives host names without ports; the addresses expected below join them with ports that come from
// the code.
constexpr std::string_view kSettings =
    "web_config_host=config.test\nhttp_host=http.test\ngame_server_address=10.0.0.5\n";
// The line ends must be carriage return plus line feed, since the config is split on that pair.
constexpr std::string_view kConfig = "CHANNEL_ID=1001\r\nAPK_VERSION=1.2.0\r\nRES_VERSION=12\r\n";

class PackConfigTest : public tessel_test::EngineTest {
  protected:
    PackConfigTest() {
        // Resets before the settings are written, so nothing derived from an earlier test's
        // package is kept.
        Reset();
        m_package.Write("Resources/settings.txt", kSettings);
    }
    ~PackConfigTest() override { Reset(); }

    static void Reset() {
        DefaultPackConfig::ResetInstance();
        AppConst::ResetStatics();
    }

    // A fresh instance over the given files; nullopt leaves a file out.
    DefaultPackConfig& Make(std::optional<std::string_view> config,
                            std::optional<std::string_view> version = std::nullopt,
                            std::optional<std::string_view> diyInfo = std::nullopt) {
        // A file that is left out is not written, but neither is one from an earlier call deleted.
        if (config) {
            m_package.Write("Resources/config.txt", *config);
            // Loaded resources are cached: drop the old text.
            engine::Resources::UnloadUnusedAssets();
        }
        if (version) {
            m_data.Write("framework/version.txt", *version);
        }
        if (diyInfo) {
            m_data.Write("framework/diyInfo.txt", *diyInfo);
        }
        // Comes after the writing, so the new instance cannot have read the old files.
        DefaultPackConfig::ResetInstance();
        return DefaultPackConfig::getIns();
    }
};

TEST_F(PackConfigTest, ReadsThePackagedConfigAndTheBuildDefaults) {
    auto& config = Make(kConfig);
    EXPECT_EQ(&config, &DefaultPackConfig::getIns());
    EXPECT_EQ(config.ChannelId(), "1001");
    EXPECT_EQ(config.ApkVer(), "1.2.0");
    EXPECT_EQ(config.ResVer(), "12");
    EXPECT_EQ(config.sdResVer(), "");
    // No version has been saved in the data folder, so the packaged one counts as current.
    EXPECT_EQ(config.GetCurResVersion(), "12");
    EXPECT_TRUE(config.IPSERVER());
    EXPECT_EQ(config.TCPIP(), "10.0.0.5");
    EXPECT_EQ(config.TCPPORT(), 30111);
    EXPECT_EQ(config.RESURL(), "http://config.test:30006/");
    EXPECT_EQ(config.HTTPURL(), "http://http.test:30008/");
}

TEST_F(PackConfigTest, ConfigLineRules) {
    // Empty lines are dropped, keys are case-sensitive, a line without "=" is ignored, pieces
    // after a second "=" are ignored and a repeated key overwrites.
    auto& config = Make(
        "CHANNEL_ID=1\r\n\r\nchannel_id=9\r\nAPK_VERSION=1.2.0=beta\r\nNOEQUALS\r\n"
        "CHANNEL_ID=1001\r\nRES_VERSION=12");
    // The last CHANNEL_ID wins over the first, and the lower-case key does not touch it.
    EXPECT_EQ(config.ChannelId(), "1001");
    EXPECT_EQ(config.ApkVer(), "1.2.0");
    EXPECT_EQ(config.ResVer(), "12");
}

TEST_F(PackConfigTest, BareLineFeedsInConfigYieldOnlyTheFirstKey) {
    auto& config = Make("CHANNEL_ID=1001\nAPK_VERSION=1.2.0\nRES_VERSION=12\n");
    // Without a carriage return the whole text is one line. Split at "=", its second piece is
    // "1001", the line feed and "APK_VERSION", and that becomes the value of the first key; the
    // pieces after it are ignored.
    EXPECT_EQ(config.ChannelId(), "1001\nAPK_VERSION");
    EXPECT_EQ(config.ApkVer(), "");
    EXPECT_EQ(config.ResVer(), "");
}

TEST_F(PackConfigTest, MissingFilesLeaveTheFieldsEmpty) {
    engine::LogCapture log;
    auto& config = Make(std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "\"config\""));
    EXPECT_EQ(config.ChannelId(), "");
    EXPECT_EQ(config.ApkVer(), "");
    EXPECT_EQ(config.ResVer(), "");
    EXPECT_EQ(config.sdResVer(), "");
    EXPECT_EQ(config.GetCurResVersion(), "");
    // The server values do not come from the config file, so they are there without it.
    EXPECT_TRUE(config.IPSERVER());
    EXPECT_EQ(config.TCPIP(), "10.0.0.5");
}

TEST_F(PackConfigTest, CurrentResourceVersionIsTheNewerAsIntegers) {
    // The packaged version is 12. As text "9" would beat "12" and "100" would lose to it; as
    // integers they do not. An empty version file counts as no saved version.
    const std::pair<std::string_view, std::string> cases[] = {
        {"15\n", "15"}, {"12\n", "12"}, {"9\n", "12"}, {"100\r\n", "100"}, {"", "12"},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(Make(kConfig, stored).GetCurResVersion(), expected);
    }
    // A version that is not a whole number raises an error, whether it is the saved or the
    // packaged one.
    EXPECT_THROW(Make(kConfig, "15a\n").GetCurResVersion(), engine::FormatError);
    EXPECT_THROW(Make("RES_VERSION=v12", "15").GetCurResVersion(), engine::FormatError);
}

TEST_F(PackConfigTest, OverridePrecedenceOfTheGameServer) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> diyInfo;
        std::string received;  // address from the version check, port 7000 with it
        std::string tcpIp;
        int tcpPort;
    };
    // Address and port are taken from the same source. The override wins only if it gives an
    // address; a port alone is ignored, so the port stays 30111 or 7000 instead of 8000.
    const Case cases[] = {
        {"built-in", std::nullopt, "", "10.0.0.5", 30111},
        {"received", std::nullopt, "1.2.3.4", "1.2.3.4", 7000},
        {"override", "TCP_IP=9.9.9.9\nTCP_PORT=8000\n", "1.2.3.4", "9.9.9.9", 8000},
        {"override without check", "TCP_PORT=8000\rTCP_IP=9.9.9.9", "", "9.9.9.9", 8000},
        {"port alone, built-in", "TCP_PORT=8000\r\n", "", "10.0.0.5", 30111},
        {"port alone, received", "TCP_PORT=8000\r\n", "1.2.3.4", "1.2.3.4", 7000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Make would leave the previous case's override file in place when the case has none.
        std::filesystem::remove(m_data.File("framework/diyInfo.txt"));
        auto& config = Make(kConfig, std::nullopt, c.diyInfo);
        if (!c.received.empty()) {
            config.SetGetTcpIp(c.received);
            config.SetGetTcpPort(7000);
        }
        EXPECT_EQ(config.TCPIP(), c.tcpIp);
        EXPECT_EQ(config.TCPPORT(), c.tcpPort);
    }
    auto& config = Make(kConfig, std::nullopt, "TCP_IP=9.9.9.9\nTCP_PORT=eighty\n");
    // Make is outside the check, so building the instance accepts the bad port and the error comes
    // when the port is asked for.
    EXPECT_THROW(config.TCPPORT(), engine::FormatError);
}

TEST_F(PackConfigTest, OverrideFileKeys) {
    auto& config = Make(kConfig, std::nullopt,
                        "CHANNEL_ID=2002\r\nRES_URL=http://other.test:1/\nIP_SERVER=true\rTCP_IP=");
    // The override file may end its lines with a carriage return, a line feed or both; this one
    // mixes them.
    EXPECT_EQ(config.ChannelId(), "2002");
    EXPECT_EQ(config.RESURL(), "http://other.test:1/");
    EXPECT_FALSE(config.IPSERVER());
    // An empty address counts as none, so the built-in one is used.
    EXPECT_EQ(config.TCPIP(), "10.0.0.5");
    // Scripts can read the file again after changing it.
    m_data.Write("framework/diyInfo.txt", "CHANNEL_ID=3003\nIP_SERVER=TRUE\n");
    // Reads the changed file into the same instance, with no reset in between.
    config.InitOutInfo();
    EXPECT_EQ(config.ChannelId(), "3003");
    EXPECT_TRUE(config.IPSERVER());

    // Only the exact value "TRUE" means true: lower case or a trailing space gives false. A key in
    // lower case is not recognised, so the default, true, stays.
    const std::pair<std::string_view, bool> ipServer[] = {{"IP_SERVER=TRUE", true},
                                                          {"IP_SERVER=true", false},
                                                          {"IP_SERVER=FALSE", false},
                                                          {"IP_SERVER=TRUE ", false},
                                                          {"ip_server=false", true}};
    for (const auto& [line, expected] : ipServer) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Make(kConfig, std::nullopt, line).IPSERVER(), expected);
    }
}

TEST_F(PackConfigTest, SavedVersionIsReadByTheNextInstance) {
    // The folder must exist first: saving does not create it, as the next test shows.
    std::filesystem::create_directories(m_data.File("framework"));
    auto& config = Make(kConfig, "12\n");
    config.SaveCurVersion("20");
    EXPECT_EQ(config.sdResVer(), "20");
    // The file gets a line feed after the version, while the getter returns the version without
    // it.
    EXPECT_EQ(m_data.Read("framework/version.txt"), "20\n");
    EXPECT_FALSE(m_data.Exists("framework/version.txt.tmp"));
    // Make gets no version here, so the file just saved is what the new instance reads.
    EXPECT_EQ(Make(kConfig).GetCurResVersion(), "20");
}

TEST_F(PackConfigTest, AFailedSaveKeepsThePreviousVersion) {
    auto& config = Make(kConfig, "15\n");
    // A folder in the way of the temporary file makes the write fail.
    std::filesystem::create_directories(m_data.File("framework/version.txt.tmp"));
    EXPECT_THROW(config.SaveCurVersion("20"), engine::IoError);
    // The value in memory changes only when the write succeeds, so it still agrees with the file.
    EXPECT_EQ(config.sdResVer(), "15");
    EXPECT_EQ(m_data.Read("framework/version.txt"), "15\n");

    // Now the folder itself is gone, another way for the save to fail, and again the old value
    // stays.
    std::filesystem::remove_all(m_data.File("framework"));
    EXPECT_THROW(config.SaveCurVersion("21"), engine::IoError);
    EXPECT_EQ(config.sdResVer(), "15");
}

TEST_F(PackConfigTest, AppConstStaticsAreWritableAndReset) {
    // Before anything is set, these values are built from the packaged settings.
    EXPECT_EQ(AppConst::HttpURL(), "http://http.test:30008/");
    EXPECT_EQ(AppConst::TCPSocketAddress(), "10.0.0.5");
    EXPECT_EQ(AppConst::TCPSocketPort(), 30111);
    EXPECT_EQ(AppConst::HotFixName(), "hotfix.edo");
    EXPECT_EQ(AppConst::ConfigUrl(), "http://config.test:30006/");
    EXPECT_EQ(AppConst::FrameworkRoot(), m_package.Path() + "/Framework");
    EXPECT_EQ(AppConst::HotFixPath(), m_package.Path() + "/Hotfix");

    AppConst::SetHttpURL("http://scripts.test/");
    AppConst::SetTCPSocketAddress("127.0.0.1");
    AppConst::SetTCPSocketPort(4000);
    // Make replaces the config instance but not the AppConst values, so the new instance picks up
    // what was set above.
    auto& config = Make(kConfig);
    EXPECT_EQ(config.HTTPURL(), "http://scripts.test/");
    EXPECT_EQ(config.TCPIP(), "127.0.0.1");
    EXPECT_EQ(config.TCPPORT(), 4000);

    // Drops the values set above, and the next read goes back to the packaged settings.
    AppConst::ResetStatics();
    EXPECT_EQ(AppConst::HttpURL(), "http://http.test:30008/");
    EXPECT_EQ(AppConst::TCPSocketPort(), 30111);
}

TEST_F(PackConfigTest, MissingServerSettingsAreAClearError) {
    // The settings are read once per package folder: move to a new one.
    tessel_test::TempDir package;
    package.Write("Resources/settings.txt", "http_host=http.test\n");
    package.Write("Resources/config.txt", kConfig);
    m_options.application.packagePath = package.Path();
    // Starts the engine again so that the new package folder takes effect.
    StartEngine();
    // The config is passed as missing because Make would write it to the fixture's package, not to
    // this one.
    auto& config = Make(std::nullopt);
    // The setting that is present still works; a missing one affects only the values that need it.
    EXPECT_EQ(config.HTTPURL(), "http://http.test:30008/");
    try {
        // A plain try block is used because the message must be examined too: it has to name the
        // missing setting.
        config.RESURL();
        FAIL() << "RESURL without a web_config_host setting";
    } catch (const engine::ArgumentError& error) {
        EXPECT_NE(std::string(error.what()).find("web_config_host"), std::string::npos);
    }
    // The game server address has no setting here either, and the error again comes from the
    // getter, not from creating the instance.
    EXPECT_THROW(config.TCPIP(), engine::ArgumentError);
}

}  // namespace
