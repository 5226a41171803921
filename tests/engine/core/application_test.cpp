/*
 * Checks application settings, device identity, resource lookup and log capture. The fixture's
 * tests first fill m_options or write files to m_package and then call StartEngine, because the
 * settings are picked up at start. Trying another setting therefore means changing the option and
 * starting again, while a few values can also be changed on the running engine through
 * Application. The log test at the end needs no engine and uses nested captures instead.
 */
#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/resources.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Application;
using engine::RuntimePlatform;

// Passes false to EngineTest because these tests call StartEngine themselves, once their options
// and files are in place.
class ApplicationTest : public tessel_test::EngineTest {
  protected:
    ApplicationTest() : EngineTest(false) {}
};

TEST_F(ApplicationTest, PlatformDecidesTheStreamingAssetsLocation) {
    struct Case {
        const char* name;
        RuntimePlatform platform;
        bool mobile;
        std::string streamingAssets;
    };
    const std::string package = m_package.Path();
    for (const Case& c :
         {Case{"linux", RuntimePlatform::LinuxPlayer, false, package + "/StreamingAssets"},
          Case{"windows", RuntimePlatform::WindowsPlayer, false, package + "/StreamingAssets"},
          Case{"android", RuntimePlatform::Android, true, "jar:file://" + package + "!/assets"},
          Case{"ios", RuntimePlatform::IPhonePlayer, true, package + "/Raw"}}) {
        // Parsing the name here and printing it back below shows that ParsePlatform and
        // PlatformName are inverses for these four platforms. Each pass starts the engine anew so
        // that the changed option takes effect.
        m_options.application.platform = engine::ParsePlatform(c.name);
        StartEngine();
        EXPECT_EQ(Application::Platform(), c.platform) << c.name;
        EXPECT_EQ(engine::PlatformName(c.platform), c.name);
        EXPECT_EQ(Application::IsMobilePlatform(), c.mobile) << c.name;
        EXPECT_EQ(Application::StreamingAssetsPath(), c.streamingAssets) << c.name;
        // The data and persistent paths do not depend on the platform; only the streaming assets
        // path does.
        EXPECT_EQ(Application::DataPath(), package);
        EXPECT_EQ(Application::PersistentDataPath(), m_data.Path());
    }
    EXPECT_THROW(engine::ParsePlatform("amiga"), engine::ArgumentError);
}

TEST_F(ApplicationTest, SettingsArePickedAtStartAndReachabilityCanChange) {
    m_options.application.reachability = engine::ParseReachability("mobile");
    m_options.application.targetFrameRate = 30;
    // Trailing slashes are dropped at start, so the path reads back as plain m_data.Path().
    m_options.application.persistentDataPath = m_data.Path() + "///";
    StartEngine();
    EXPECT_EQ(Application::InternetReachability(),
              engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Application::TargetFrameRate(), 30);
    EXPECT_EQ(Application::PersistentDataPath(), m_data.Path());
    // Takes effect at once on the running engine, without another StartEngine.
    Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
    EXPECT_EQ(Application::InternetReachability(), engine::NetworkReachability::NotReachable);
    EXPECT_THROW(engine::ParseReachability("wifi"), engine::ArgumentError);
}

TEST_F(ApplicationTest, OpenUrlIsRecordedAndHandedToTheOpener) {
    StartEngine();
    std::vector<std::string> opened;
    // No opener is set yet, so this URL is only recorded. Setting one later does not replay it,
    // which is why opened ends up with one entry and OpenedURLs() with two.
    Application::OpenURL("https://example.org/first");
    Application::SetUrlOpener([&](std::string_view url) { opened.emplace_back(url); });
    Application::OpenURL("market://details?id=x");
    EXPECT_EQ(Application::OpenedURLs(),
              (std::vector<std::string>{"https://example.org/first", "market://details?id=x"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"market://details?id=x"}));
}

TEST_F(ApplicationTest, DeviceIdentityIsStablePerInstallation) {
    StartEngine();
    std::string first = engine::SystemInfo::DeviceUniqueIdentifier();
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(engine::SystemInfo::DeviceUniqueIdentifier(), first);
    EXPECT_GT(engine::SystemInfo::SystemMemorySize(), 0);

    // A different persistent data directory stands for a different installation and must give a
    // different identifier. An identifier set in the options then takes precedence over the
    // generated one.
    tessel_test::TempDir otherData;
    m_options.application.persistentDataPath = otherData.Path();
    StartEngine();
    EXPECT_NE(engine::SystemInfo::DeviceUniqueIdentifier(), first);
    m_options.application.deviceUniqueIdentifier = "device-42";
    StartEngine();
    EXPECT_EQ(engine::SystemInfo::DeviceUniqueIdentifier(), "device-42");
}

TEST_F(ApplicationTest, ResourcesAreFoundByNameWithoutExtension) {
    m_package.Write("Resources/config.txt", "CHANNEL_ID=1\r\n");
    // The explicit length 2 keeps the leading zero byte, which would otherwise end the string
    // literal and leave the file empty.
    m_package.Write("Resources/Default/Config/languageDefault.bytes", std::string("\0\x01", 2));
    m_package.Write("Resources/plain", "no extension");
    m_package.Write("secret.txt", "outside");
    StartEngine();

    auto config = engine::Resources::LoadText("config");
    ASSERT_TRUE(config);
    // The line ending comes back unchanged: loading text does not normalise "\r\n".
    EXPECT_EQ(config->Text(), "CHANNEL_ID=1\r\n");
    EXPECT_EQ(config->Name(), "config");
    EXPECT_EQ(engine::Resources::LoadText("config"), config);  // cached

    auto table = engine::Resources::LoadText("Default/Config/languageDefault");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Bytes().size(), 2u);
    EXPECT_EQ(table->Bytes()[1], 1);
    EXPECT_EQ(table->Name(), "languageDefault");
    EXPECT_EQ(engine::Resources::LoadText("plain")->Text(), "no extension");

    EXPECT_EQ(engine::Resources::LoadText("missing"), nullptr);
    // secret.txt exists one level above Resources, so this would find it if a name could climb out
    // of the folder. Names that lead outside give null, just like missing ones, and do not throw.
    EXPECT_EQ(engine::Resources::LoadText("../secret"), nullptr);
    EXPECT_EQ(engine::Resources::LoadText("/etc/passwd"), nullptr);

    // Unloading counts only assets nobody holds any more, so both pointers are dropped first. The
    // three are config, languageDefault and plain, whose temporary pointer ended with its
    // statement; the failed lookups add nothing.
    config.reset();
    table.reset();
    EXPECT_EQ(engine::Resources::UnloadUnusedAssets(), 3u);
}

TEST(DebugLog, CaptureSeesEveryLevelAndRestoresThePreviousSink) {
    engine::LogCapture outer;
    {
        // With true, the inner capture also forwards each line to the sink it replaced, here
        // outer. Its destructor puts that sink back, so captures have to end in reverse order of
        // creation, which the block ensures.
        engine::LogCapture inner(true);
        engine::Debug::Log("info line");
        engine::Debug::LogWarning("warning line");
        engine::Debug::LogError("error line");
        engine::Debug::LogException(std::runtime_error("boom"));
        EXPECT_EQ(inner.Entries().size(), 4u);
        EXPECT_TRUE(inner.Contains(engine::LogType::Exception, "boom"));
        EXPECT_FALSE(inner.Contains(engine::LogType::Log, "boom"));
    }
    // The inner capture passed its lines through, and is gone now.
    EXPECT_EQ(outer.Count(engine::LogType::Log), 1u);
    // Counted by outer again, which shows that the previous sink was restored.
    engine::Debug::Log("after");
    EXPECT_EQ(outer.Count(engine::LogType::Log), 2u);
}

}  // namespace
