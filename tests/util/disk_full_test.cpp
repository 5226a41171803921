// The file log and the update archives on a disk that fills up: a small tmpfs of the test's own.

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"
#include "util/log_tools.h"
#include "util/patch_zip.h"
#include "util/util.h"

namespace {

namespace fs = std::filesystem;
using Tessel::LogTools;
using tessel_test::TempDir;
using tessel_test::TmpfsMount;

constexpr const char* kPassword = "PtYgjmUh@Bel31iEl2hpChYgCfrL1sp";
constexpr size_t kDiskBytes = size_t{512} * 1024;
constexpr std::string_view kNoSpace = "No space left on device";

std::string Incompressible(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 977;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

class DiskFullTest : public tessel_test::EngineTest {
  protected:
    void SetUp() override {
        if (!m_disk.Mounted()) {
            GTEST_SKIP() << m_disk.Reason();
        }
    }
    // Closes a log file on the disk, so that it can go at once.
    void TearDown() override { LogTools::Writer()->Release(); }

    // Declared first, so the log writer thread reports here until the test has let go of it.
    engine::LogCapture m_capture;
    TempDir m_mountPoint;
    TmpfsMount m_disk{m_mountPoint.Path(), kDiskBytes};
};

TEST_F(DiskFullTest, TheLogKeepsItsLinesAndGainsNoHalfLineWhenTheDiskIsFull) {
    m_options.application.persistentDataPath = m_disk.Path();
    StartEngine();
    LogTools::Reopen();
    const std::string file = LogTools::Writer()->LogFilePath();
    ASSERT_TRUE(file.starts_with(m_disk.Path() + "/log/")) << file;
    for (int i = 0; i < 3; ++i) {
        LogTools::LogInfo("written before the disk filled up " + std::to_string(i));
    }
    LogTools::Flush();
    const std::string before = Tessel::Util::GetFileText(file);
    ASSERT_FALSE(before.empty());
    ASSERT_NE(before.size() % 4096, 0u) << "the last page must have room for part of a line";

    ASSERT_GT(m_disk.Fill(), 0u);
    // Longer than a page: some of it fits in the file's last page, the rest does not.
    LogTools::LogWarning(std::string(3 * 4096, 'x'));
    LogTools::Flush();
    EXPECT_TRUE(m_capture.Contains(engine::LogType::Error, kNoSpace));
    EXPECT_TRUE(m_capture.Contains(engine::LogType::Error, file));
    // The line reached the engine log all the same.
    EXPECT_TRUE(m_capture.Contains(engine::LogType::Warning, std::string(3 * 4096, 'x')));
    const std::string after = Tessel::Util::GetFileText(file);
    EXPECT_TRUE(after.starts_with(before)) << "the earlier lines were changed";
    EXPECT_EQ(after.size(), before.size())
        << "UNMENDED FAULT (util/log_tools.cpp, AppendToFile): a line the full disk cut off is "
           "left half-written, "
        << after.size() - before.size() << " bytes, and the next line is glued to it";

    // With room again, lines are written whole, each on its own line.
    m_disk.Free();
    LogTools::LogInfo("room again");
    LogTools::Flush();
    const std::string recovered = Tessel::Util::GetFileText(file);
    EXPECT_TRUE(recovered.starts_with(before));
    EXPECT_TRUE(recovered.ends_with("]room again\n"));
    const std::string added = recovered.substr(before.size());
    EXPECT_EQ(added.size(), std::string_view("yyyy-MM-dd HH:mm:ss,fff [INFO]room again\n").size())
        << "the new line does not stand on its own: " << added.substr(0, 64) << "...";
}

class ArchiveDiskFullTest : public DiskFullTest {
  protected:
    ArchiveDiskFullTest() {
        m_package.Write("Resources/settings.txt",
                        std::string("archive_password = ") + kPassword + "\n");
    }

    std::string Target() const { return m_disk.Path() + "/data"; }

    // Written with libzip, entries in this order, each with the archive password.
    void MakeArchive(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
        int code = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(archive, nullptr) << code;
        for (const auto& [name, content] : entries) {
            zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
            const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            ASSERT_GE(index, 0) << name << ": " << zip_strerror(archive);
            ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                              ZIP_EM_TRAD_PKWARE, kPassword),
                      0);
        }
        ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
    }
};

TEST_F(ArchiveDiskFullTest, AnArchiveThatDoesNotFitKeepsTheOlderFilesAndTheArchive) {
    TempDir data;
    fs::create_directories(Target() + "/res");
    data.Write("a.txt", "old a");
    fs::copy_file(data.File("a.txt"), Target() + "/res/a.txt");
    fs::copy_file(data.File("a.txt"), Target() + "/keep.txt");
    const std::string big = Incompressible(kDiskBytes * 6 / 10);
    // The archive lies on the same disk, as a downloaded one does, and leaves too little room.
    const std::string archive = m_disk.Path() + "/update.zip";
    MakeArchive(archive,
                {{"res/", ""}, {"res/small.txt", "small"}, {"res/a.txt", big}, {"top.txt", "top"}});
    if (HasFatalFailure()) {
        return;
    }
    const std::string archiveBytes = Tessel::Util::GetFileText(archive);

    try {
        Tessel::PatchZip::decompress(archive, Target());
        ADD_FAILURE() << "an archive larger than the disk was unpacked";
    } catch (const engine::IoError& error) {
        EXPECT_NE(std::string_view(error.what()).find(kNoSpace), std::string_view::npos)
            << error.what();
    }
    EXPECT_EQ(Tessel::Util::GetFileText(archive), archiveBytes);
    EXPECT_EQ(Tessel::Util::GetFileText(Target() + "/res/a.txt"), "old a");
    EXPECT_EQ(Tessel::Util::GetFileText(Target() + "/keep.txt"), "old a");
    // An entry written before the disk filled up is whole; nothing half-written is left.
    const std::vector<std::string> files = tessel_test::FilesBelow(Target());
    for (const std::string& name : files) {
        if (name == "res/small.txt") {
            EXPECT_EQ(Tessel::Util::GetFileText(Target() + "/" + name), "small");
        } else {
            EXPECT_TRUE(name == "res/a.txt" || name == "keep.txt") << "left behind: " << name;
        }
    }

    // With room, the same archive unpacks.
    ASSERT_TRUE(m_disk.Resize(8 * kDiskBytes));
    Tessel::PatchZip::decompress(archive, Target());
    EXPECT_EQ(Tessel::Util::GetFileText(Target() + "/res/a.txt"), big);
    EXPECT_EQ(Tessel::Util::GetFileText(Target() + "/top.txt"), "top");
    EXPECT_FALSE(fs::exists(archive));
}

// The tests above rely on it: whatever happens in a test, its file system goes with it.
TEST(TmpfsMountTest, IsRemovedWhenATestFailsWithFilesStillOpen) {
    for (const bool fileOpen : {false, true}) {
        SCOPED_TRACE(fileOpen ? "a file still open" : "no file open");
        TempDir mountPoint;
        int fd = -1;
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            [&] {
                TmpfsMount disk(mountPoint.Path(), 64 * 1024);
                if (!disk.Mounted()) {
                    GTEST_SKIP() << disk.Reason();
                }
                ASSERT_TRUE(TmpfsMount::IsMountPoint(disk.Path()));
                if (fileOpen) {
                    fd = ::open((disk.Path() + "/held").c_str(), O_WRONLY | O_CREAT, 0644);
                    ASSERT_GE(fd, 0);
                }
                FAIL() << "the failing test";
            }();
        }
        if (failures.size() == 1 && failures.GetTestPartResult(0).skipped()) {
            GTEST_SKIP() << failures.GetTestPartResult(0).message();
        }
        ASSERT_EQ(failures.size(), 1);
        EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("the failing test"),
                  std::string::npos);
        EXPECT_FALSE(TmpfsMount::IsMountPoint(mountPoint.Path()));
        EXPECT_FALSE(fs::exists(mountPoint.File("held")));
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

}  // namespace
