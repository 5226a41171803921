/*
 * Checks the folder paths that Util derives from the application settings. A table pairs the
 * package and data folders of four platforms with the five paths expected from them. The test
 * configures the application from one row, reads the paths back and compares them before it goes
 * on to the next row. The configuration is static state, so it must be set before the paths are
 * read, and the fixture resets it at the end.
 */
#include "util/util.h"

#include <gtest/gtest.h>

#include "engine/core/application.h"

namespace {

using engine::Application;
using engine::RuntimePlatform;
using Tessel::Util;

class UtilPathsTest : public ::testing::Test {
  protected:
    // Default settings replace this test's folders, so a later test in the same process does not
    // inherit them.
    ~UtilPathsTest() override { Application::Configure({}); }

    static void Use(RuntimePlatform platform, std::string package, std::string data) {
        engine::ApplicationSettings settings;
        settings.platform = platform;
        settings.packagePath = std::move(package);
        settings.persistentDataPath = std::move(data);
        Application::Configure(settings);
    }
};

TEST_F(UtilPathsTest, FoldersOfEveryPlatform) {
    struct Case {
        RuntimePlatform platform;
        std::string package;
        std::string data;
        std::string dataPath;
        std::string editorDataPath;
        std::string appContentPath;
        std::string localPath;
        std::string relativePath;
    };
    // The Windows data path does not follow the configured folder: c:/users/u/appdata still gives
    // c:/framework/. The desktop rows take the local path from the package, the mobile rows from
    // the data folder.
    const Case cases[] = {
        {RuntimePlatform::LinuxPlayer, "/opt/game", "/home/u/.local/share/tessel",
         "/home/u/.local/share/tessel/framework/", "/home/u/.local/share/tessel/framework/",
         "/opt/game/StreamingAssets/", "/opt/game/StreamingAssets/",
         "file:///opt/game/StreamingAssets/"},
        {RuntimePlatform::WindowsPlayer, "c:/game", "c:/users/u/appdata", "c:/framework/",
         "c:/framework/", "c:/game/StreamingAssets/", "c:/game/StreamingAssets/",
         "file://c:/game/StreamingAssets/"},
        {RuntimePlatform::Android, "/data/app/base.apk", "/storage/emulated/0/Android/data/g/files",
         "/storage/emulated/0/Android/data/g/files/framework/",
         "/storage/emulated/0/Android/data/g/files/framework/",
         "jar:file:///data/app/base.apk!/assets/",
         "/storage/emulated/0/Android/data/g/files/framework/",
         "file:////storage/emulated/0/Android/data/g/files/framework/"},
        {RuntimePlatform::IPhonePlayer, "/var/app/Game.app", "/var/mobile/Documents",
         "/var/mobile/Documents/framework/", "/var/mobile/Documents/framework/",
         "/var/app/Game.app/Raw/", "/var/mobile/Documents/framework/",
         "file:////var/mobile/Documents/framework/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(engine::PlatformName(c.platform)));
        // Trailing slashes on the configured folders must not double up.
        Use(c.platform, c.package + "/", c.data + "/");
        EXPECT_EQ(Util::DataPath(), c.dataPath);
        EXPECT_EQ(Util::GetEditorDataPath(), c.editorDataPath);
        EXPECT_EQ(Util::AppContentPath(), c.appContentPath);
        EXPECT_EQ(Util::GetLocalPath(), c.localPath);
        EXPECT_EQ(Util::GetRelativePath(), c.relativePath);
    }
}

}  // namespace
