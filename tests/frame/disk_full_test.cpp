// The stored version and the desktop extraction on a data folder that fills up: a small tmpfs
// mounted over the test's persistent data folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "frame/default_pack_config.h"
#include "frame/version_utils.h"
#include "tests/frame/start_up_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/tmpfs_mount.h"
#include "util/log_tools.h"
#include "util/util.h"

namespace {

namespace fs = std::filesystem;
using Tessel::DefaultPackConfig;
using Tessel::VersionUtils;
using tessel_test::TmpfsMount;

// The unit in which tmpfs hands out space: even a one-byte file takes 4096 bytes.
constexpr size_t kPage = 4096;
// The system's text for ENOSPC. Finding it in an error shows that the full disk caused the failure
// and not, say, a missing folder.
constexpr std::string_view kNoSpace = "No space left on device";

// Runs the two version writers on a data folder of 256 KiB, small enough to be filled quickly. The
// package files are written in the constructor, before a test body asks for the configuration.
class VersionFileDiskFullTest : public tessel_test::EngineTest {
  protected:
    VersionFileDiskFullTest() {
        m_package.Write("Resources/settings.txt",
                        "web_config_host=config.test\nhttp_host=http.test\n"
                        "game_server_address=10.0.0.5\n");
        m_package.Write("Resources/config.txt",
                        "CHANNEL_ID=1001\r\nAPK_VERSION=1.2.0\r\nRES_VERSION=12\r\n");
    }
    // The configuration is a process-wide instance; dropping it keeps this package's values out of
    // the tests that follow.
    ~VersionFileDiskFullTest() override { DefaultPackConfig::ResetInstance(); }

    // Where the tmpfs could not be mounted, the folder would never fill up and the checks would
    // mean nothing, so the test is skipped with the mount's reason.
    void SetUp() override {
        if (!m_disk.Mounted()) {
            GTEST_SKIP() << m_disk.Reason();
        }
    }

    // m_data belongs to the base class, so it exists before the mount is made and outlives it.
    TmpfsMount m_disk{m_data.Path(), 256 * 1024};
};

TEST_F(VersionFileDiskFullTest, AVersionThatCannotBeWrittenKeepsTheStoredOne) {
    const struct {
        const char* writer;
        std::function<void(std::string_view)> save;
    } cases[] = {
        {"VersionUtils::SetCurrentVersion",
         [](std::string_view version) { VersionUtils::SetCurrentVersion(version); }},
        {"DefaultPackConfig::SaveCurVersion",
         [](std::string_view version) { DefaultPackConfig::getIns().SaveCurVersion(version); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        // The round before ends with "13" in the file, so each writer starts again from a stored
        // 12.
        m_data.Write("framework/version.txt", "12\n");
        // Without the reset, getIns() could go on answering from the instance of the round before.
        DefaultPackConfig::ResetInstance();
        ASSERT_EQ(DefaultPackConfig::getIns().sdResVer(), "12");
        ASSERT_GT(m_disk.Fill(), 0u);

        try {
            c.save("13");
            ADD_FAILURE() << "a version was stored on a full disk";
        } catch (const engine::IoError& error) {
            EXPECT_NE(std::string_view(error.what()).find(kNoSpace), std::string_view::npos)
                << error.what();
        }
        EXPECT_EQ(m_data.Read("framework/version.txt"), "12\n");
        // A writer that goes through a second file must not leave it behind when the write fails.
        EXPECT_EQ(tessel_test::FilesBelow(m_data.File("framework")),
                  std::vector<std::string>{"version.txt"});
        // The value held in memory must not run ahead of the file: both still say 12.
        EXPECT_EQ(DefaultPackConfig::getIns().sdResVer(), "12");
        EXPECT_EQ(VersionUtils::GetCurrentVersionStr(), "12\n");

        // The same call succeeds once there is room, so the failure came from the full disk alone.
        m_disk.Free();
        c.save("13");
        EXPECT_EQ(m_data.Read("framework/version.txt"), "13\n");
    }
}

// Runs whole start-ups on a data folder whose size is set from what the package needs.
class ExtractionDiskFullTest : public tessel_test::StartUpTest {
  protected:
    // This body runs before the members are destroyed, so the engine is stopped and the log writer
    // released while the disk is still mounted.
    ~ExtractionDiskFullTest() override {
        StopEngine();
        Tessel::LogTools::Writer()->Release();
    }

    void SetUp() override {
        if (!m_disk.Mounted()) {
            GTEST_SKIP() << m_disk.Reason();
        }
    }

    // The package's file list: path to digest.
    std::map<std::string, std::string> PackagedList() const {
        std::map<std::string, std::string> list;
        const std::string text = m_package.Read("StreamingAssets/files.txt");
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            // A last line without a newline ends with the text; start then becomes size + 1 and
            // the loop stops.
            end = end == std::string::npos ? text.size() : end;
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            const size_t bar = line.find('|');
            if (bar != std::string::npos) {
                list[line.substr(0, bar)] = line.substr(bar + 1);
            }
        }
        return list;
    }

    // Whole pages the extracted files take.
    size_t ExtractedBytes() const {
        size_t total = 0;
        for (const auto& [path, digest] : PackagedList()) {
            const size_t size = fs::file_size(m_package.File("StreamingAssets/" + path));
            // Rounds up to whole pages: 4097 bytes count as 8192, 4096 as 4096 and an empty file
            // as 0.
            total += (size + kPage - 1) / kPage * kPage;
        }
        return total;
    }

    // Declared first, so it captures until the engine is stopped.
    engine::LogCapture m_capture{true};
    // Large until the test knows what the package needs.
    TmpfsMount m_disk{m_data.Path(), size_t{64} * 1024 * 1024};
};

TEST_F(ExtractionDiskFullTest, AnExtractionThatDoesNotFitFailsAndLeavesOnlyWholeFiles) {
    PackPackage(12, 20);
    m_data.Write("saves/elsewhere.txt", "kept");
    const size_t needed = ExtractedBytes();
    // Half of the space must still hold several pages, so that the extraction gets under way
    // before it runs out of room.
    ASSERT_GT(needed, 8 * kPage);
    // With half the room, the extraction has to stop partway: a need of 80 KiB gets a disk of 40
    // KiB.
    ASSERT_TRUE(m_disk.Resize(needed / 2));
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail"); }));

    const std::string data = Tessel::Util::DataPath();
    const std::string failure = Messages("UpdateUpdateFail").front();
    // Only the start of the message is compared, since the file that meets the full disk is not
    // fixed.
    EXPECT_TRUE(failure.starts_with("更新失败 " + data)) << failure;
    EXPECT_TRUE(m_capture.Contains(engine::LogType::Error, kNoSpace));
    EXPECT_FALSE(ScriptsStarted());
    // Nothing says the data folder is complete, so the next start extracts again.
    EXPECT_EQ(StoredVersion(), "");
    EXPECT_EQ(m_data.Read("saves/elsewhere.txt"), "kept");
    const auto list = PackagedList();
    for (const std::string& name : tessel_test::FilesBelow(data)) {
        SCOPED_TRACE(name);
        // The list cannot hold its own digest, so it would not be found among its entries.
        if (name == "files.txt") {
            continue;
        }
        const auto listed = list.find(name);
        ASSERT_NE(listed, list.end()) << "not a file of the list";
        EXPECT_EQ(Tessel::Util::md5file(data + name), listed->second)
            << "UNMENDED FAULT (frame/game_manager.cpp, ReplaceFile): the file the full disk cut "
               "off is left half-written in the data folder ("
            << fs::file_size(data + name) << " of "
            << fs::file_size(m_package.File("StreamingAssets/" + name)) << " bytes)";
    }

    // With room, the next start extracts everything and starts the scripts.
    ASSERT_TRUE(m_disk.Resize(needed * 4 + 64 * kPage));
    // This start has to get over what the failed one left behind.
    Boot();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
    EXPECT_EQ(StoredVersion(), "12");
    // Goes through the package's list rather than the folder, so a file that was not extracted
    // fails too.
    for (const auto& [path, digest] : list) {
        EXPECT_EQ(Tessel::Util::md5file(data + path), digest) << path;
    }
}

}  // namespace
