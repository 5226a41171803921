/*
 * Checks how BuildSettings turns settings text into keys and values, which errors bad input
 * raises, and which package the shared settings come from. The parse tests work on plain strings,
 * while the last test starts the engine again and again with another package folder and reads
 * BuildSettings::Packaged() after each start.
 */
#include <gtest/gtest.h>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/build_settings.h"
#include "tests/support/engine_fixture.h"

namespace {

using Tessel::BuildSettings;

TEST(BuildSettingsParse, KeysValuesCommentsAndBlanks) {
    auto settings = BuildSettings::Parse(
        "# hosts\n"
        "web_config_host = 127.0.0.1\r\n"
        "\n"
        "  archive_password=a=b=c  \n"
        "empty=\n"
        "web_config_host=10.0.0.1");
    EXPECT_EQ(settings.Get("web_config_host"), "10.0.0.1");  // a repeated key overwrites
    EXPECT_EQ(settings.Get("archive_password"), "a=b=c");    // only the first "=" splits
    // Find tells a key with an empty value apart from an absent key; Get returns "" for both.
    EXPECT_EQ(settings.Find("empty"), std::optional<std::string>(""));
    EXPECT_EQ(settings.Find("missing"), std::nullopt);
    EXPECT_EQ(settings.Get("missing"), "");
}

TEST(BuildSettingsParse, MalformedLinesAndMissingKeysAreClearErrors) {
    try {
        BuildSettings::Parse("a=1\nno equals sign here\n");
        FAIL() << "expected a format error";
    } catch (const engine::FormatError& error) {
        EXPECT_STREQ(error.what(), "settings line 2 is not of the form key=value");
    }
    // An "=" alone is not enough: a key that is blank before it is refused as well.
    EXPECT_THROW(BuildSettings::Parse(" = value"), engine::FormatError);
    try {
        BuildSettings::Parse("archive_password=secret").Require("report_salt");
        FAIL() << "expected a missing-setting error";
    } catch (const engine::ArgumentError& error) {
        EXPECT_STREQ(error.what(), "the build setting 'report_salt' is missing");
    }
    EXPECT_THROW(BuildSettings::LoadFile("/nonexistent/settings.txt"), engine::IoError);
}

class PackagedSettings : public tessel_test::EngineTest {
  protected:
    PackagedSettings() : EngineTest(false) {}
};

TEST_F(PackagedSettings, FollowTheApplicationPackage) {
    m_package.Write("Resources/settings.txt", "http_host=first\n");
    StartEngine();
    EXPECT_EQ(BuildSettings::Packaged().Get("http_host"), "first");

    tessel_test::TempDir other;
    other.Write("Resources/settings.txt", "http_host=second\n");
    // The path changes while the process runs on, so a value kept from the earlier start would
    // show up here as "first".
    m_options.application.packagePath = other.Path();
    StartEngine();
    EXPECT_EQ(BuildSettings::Packaged().Get("http_host"), "second");

    tessel_test::TempDir empty;
    m_options.application.packagePath = empty.Path();
    StartEngine();
    // Capturing begins after the start, so the error has to come from reading the settings.
    engine::LogCapture log;
    EXPECT_TRUE(BuildSettings::Packaged().Empty());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "no settings resource"));
}

}  // namespace
