/*
 * Runs PatchZip::decompress on real archives in temporary folders and looks at what is left on
 * disk. The fixture writes the build settings that hold the archive password and a target folder
 * with older files; each unpacking test then builds an archive next to that folder and unpacks it.
 * Success must replace the older files and delete the archive. Failure must raise the right error,
 * keep the archive and the older files, and in the damaged-archive cases leave no half-written
 * entry behind.
 */
#include "util/patch_zip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Tessel::PatchZip;

// Goes into both the settings file and the archives, so unpacking works only if the setting is
// found and read exactly.
constexpr const char* kPassword = "PtYgjmUh@Bel31iEl2hpChYgCfrL1sp";

// A name ending in a slash with empty content makes a folder entry. For a symlink, the content is
// the path the link points to.
struct Entry {
    std::string name;
    std::string content;
    bool symlink = false;
};

// Archives written with libzip directly, so that names no archiver would write can be tested.
void MakeArchive(const std::string& path, const std::vector<Entry>& entries,
                 const std::string& password) {
    // The ASSERT macros need a function returning void, and a failure leaves only this helper, not
    // the test that called it.
    int code = 0;
    // ZIP_TRUNCATE drops the contents of an archive left by an earlier round, so entries never
    // pile up.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    for (const Entry& entry : entries) {
        // The final 0 means libzip neither copies nor frees the buffer. It reads the data in
        // zip_close, so `entries` must stay alive and unchanged until then.
        zip_source_t* source =
            zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        auto at = static_cast<zip_uint64_t>(index);
        if (!password.empty()) {
            // Encryption is set for each entry, not for the archive; an empty password leaves the
            // entries plain.
            ASSERT_EQ(zip_file_set_encryption(archive, at, ZIP_EM_TRAD_PKWARE, password.c_str()),
                      0);
        }
        if (entry.symlink) {
            // With the Unix system code, the upper 16 bits of the attributes are the file mode.
            // S_IFLNK with 0777 gives 0xA1FF, stored as 0xA1FF0000.
            ASSERT_EQ(zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                                       (S_IFLNK | 0777u) << 16),
                      0);
        }
    }
    // Nothing is written to disk before this call, so errors in reading the sources or writing the
    // file appear here.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Pseudo-random bytes that are the same in every run and hardly compress, so an entry stays about
// as large when deflated.
std::string Binary(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        // The first state is 3554416254, which gives the byte 0xD3.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Every file below `root` whose name says it is a half-written entry.
std::vector<std::string> Leftovers(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.path().string().ends_with(".unzipping")) {
            found.push_back(item.path().string());
        }
    }
    return found;
}

class PatchZipTest : public tessel_test::EngineTest {
  protected:
    PatchZipTest() {
        m_package.Write("Resources/settings.txt",
                        std::string("# build settings\narchive_password = ") + kPassword + "\n");
        // The file that archives replace. Its old text shows whether a failed run touched it,
        // while keep.txt shows that files not named in the archive survive.
        m_work.Write("data/res/a.txt", "old a");
        m_work.Write("data/keep.txt", "kept");
    }
    std::string Target() const { return m_work.File("data"); }
    // Lies beside the target, not in it, so an entry named "../x" would land in this same folder,
    // where the tests can look for it.
    std::string Archive() const { return m_work.File("update.zip"); }

    tessel_test::TempDir m_work;
};

// The setting follows a comment line and has spaces around its equals sign, so both must be
// skipped to get the bare password.
TEST_F(PatchZipTest, ReadsThePasswordFromTheBuildSettings) {
    EXPECT_EQ(PatchZip::GetZipPassword(), kPassword);
}

TEST_F(PatchZipTest, UnpacksFoldersAndFilesOverOlderOnesAndDeletesTheArchive) {
    // 10,000 bytes are four chunks of 2,048 and a rest of 1,808.
    const std::string big = Binary(10000);  // several 2,048-byte chunks and a short one
    // libzip checks the password against the CRC, Info-ZIP against the time; -0 stores.
    for (std::string maker : {"libzip", "Info-ZIP", "Info-ZIP -0"}) {
        SCOPED_TRACE(maker);
        // The round before replaced this file, so the old text is put back to make the check below
        // mean something again.
        m_work.Write("data/res/a.txt", "old a");
        if (maker == "libzip") {
            MakeArchive(Archive(),
                        {{"res/", ""},
                         {"res/a.txt", "new a"},
                         {"res/deep/", ""},
                         {"res/deep/b.bin", big},
                         {"top.txt", "top"}},
                        kPassword);
        } else {
            tessel_test::TempDir source;
            source.Write("res/a.txt", "new a");
            source.Write("res/deep/b.bin", big);
            source.Write("top.txt", "top");
            // Runs inside the source folder so that the stored names are relative, such as
            // res/a.txt.
            auto run = tessel_test::RunProcess({"zip", maker.ends_with("-0") ? "-0" : "-6", "-q",
                                                "-r", "-P", kPassword, Archive(), "res", "top.txt"},
                                               source.Path());
            ASSERT_EQ(run.exitCode, 0) << run.err;
        }

        PatchZip::decompress(Archive(), Target());

        EXPECT_EQ(m_work.Read("data/res/a.txt"), "new a");
        EXPECT_EQ(m_work.Read("data/res/deep/b.bin"), big);
        EXPECT_EQ(m_work.Read("data/top.txt"), "top");
        EXPECT_EQ(m_work.Read("data/keep.txt"), "kept");
        EXPECT_FALSE(fs::exists(Archive()));
        EXPECT_TRUE(Leftovers(Target()).empty());
    }
}

TEST_F(PatchZipTest, FailuresKeepTheArchiveAndTheOlderFiles) {
    const std::string big = Binary(60000);
    const struct {
        const char* name;
        std::function<void()> make;
        bool formatError;  // else an I/O error
    } cases[] = {
        {"wrong password",
         [&] {
             MakeArchive(Archive(), {{"res/a.txt", "new a"}}, "not the archive password");
         },
         true},
        {"damaged entry data",
         [&] {
             MakeArchive(Archive(), {{"res/a.txt", big}}, kPassword);
             // Past the local header (30 bytes and the name) lies the entry's data.
             std::fstream file(Archive(), std::ios::in | std::ios::out | std::ios::binary);
             // The name res/a.txt has 9 bytes. Going 5,000 further lands well inside the data,
             // since 60,000 random bytes scarcely shrink. Overwriting in place keeps the file's
             // length, so the directory at the archive's end is still found.
             file.seekp(30 + 9 + 5000);
             file.write("\x13\x57\x9b\xdf\x02\x46\x8a\xce", 8);
         },
         true},
        {"not an archive", [&] { m_work.Write("update.zip", "PK but nothing else"); }, true},
        {"no archive", [] {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left; removing a missing file is no error.
        fs::remove(Archive());
        c.make();
        // False in the case without an archive, so the comparison below covers both keeping an
        // archive and not creating one.
        bool existed = fs::exists(Archive());
        if (c.formatError) {
            EXPECT_THROW(PatchZip::decompress(Archive(), Target()), engine::FormatError);
        } else {
            EXPECT_THROW(PatchZip::decompress(Archive(), Target()), engine::IoError);
        }
        EXPECT_EQ(fs::exists(Archive()), existed);
        EXPECT_EQ(m_work.Read("data/res/a.txt"), "old a");
        EXPECT_TRUE(Leftovers(Target()).empty());
    }
}

// Four entries must be skipped with one warning each: two that climb out, one absolute path and
// one symlink. The others still unpack, and res/../fine.txt is accepted because it resolves to a
// place inside the target.
TEST_F(PatchZipTest, SkipsEntriesThatWouldLandOutsideTheTarget) {
    engine::LogCapture log;
    std::string outside = m_work.File("outside");
    fs::create_directories(outside);
    MakeArchive(Archive(),
                {{"../evil.txt", "x"},
                 {"res/../../evil2.txt", "x"},
                 {outside + "/absolute.txt", "x"},
                 {"link", outside, true},
                 {"ok.txt", "ok"},
                 {"res/../fine.txt", "fine"},
                 {"res/in.txt", "in"}},
                kPassword);

    PatchZip::decompress(Archive(), Target());

    EXPECT_EQ(m_work.Read("data/ok.txt"), "ok");
    EXPECT_EQ(m_work.Read("data/fine.txt"), "fine");
    EXPECT_EQ(m_work.Read("data/res/in.txt"), "in");
    EXPECT_FALSE(m_work.Exists("evil.txt"));
    EXPECT_FALSE(m_work.Exists("evil2.txt"));
    EXPECT_TRUE(fs::is_empty(outside));
    // Looks at the link itself rather than what it points to, so even a dangling link would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_work.File("data/link"))));
    EXPECT_EQ(log.Count(engine::LogType::Warning), 4u);
    EXPECT_FALSE(fs::exists(Archive()));
}

TEST_F(PatchZipTest, FolderNamesStartingWithABackslashLoseEveryBackslash) {
    MakeArchive(Archive(), {{"\\sub\\", ""}, {"\\a\\b\\", ""}, {"sub/x.txt", "x"}}, kPassword);

    PatchZip::decompress(Archive(), Target());

    EXPECT_TRUE(fs::is_directory(m_work.File("data/sub")));
    EXPECT_TRUE(fs::is_directory(m_work.File("data/ab")));
    EXPECT_EQ(m_work.Read("data/sub/x.txt"), "x");
}

TEST_F(PatchZipTest, AMissingPasswordSettingFailsAndKeepsTheArchive) {
    // Replaces the fixture's settings with ones that lack the password key. The archive itself is
    // sound, so the failure comes from the setting alone.
    m_package.Write("Resources/settings.txt", "report_salt=abc\n");
    MakeArchive(Archive(), {{"res/a.txt", "new a"}}, kPassword);

    EXPECT_THROW(PatchZip::decompress(Archive(), Target()), engine::ArgumentError);
    EXPECT_TRUE(fs::exists(Archive()));
    EXPECT_EQ(m_work.Read("data/res/a.txt"), "old a");
}

}  // namespace
