/*
 * Checks dotted version numbers and the hot-fix folders named after them. The VersionInfo tests
 * need no engine: they parse, compare, increment and filter versions as plain values. The
 * VersionUtilsTest cases write version folders and file lists into a temporary package, start the
 * engine on it, and then load lists, look for the newest folder, and read and write the current
 * version file. Comparison underlies most of this: its result is positive when the second version
 * is the newer one.
 */
#include "frame/version_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "frame/default_pack_config.h"
#include "frame/version_info.h"
#include "tests/support/engine_fixture.h"

namespace {

using Tessel::VersionInfo;
using Tessel::VersionUtils;

// Reduces versions to their folder names, so that a whole list can be compared in one expectation.
std::vector<std::string> Names(const std::vector<VersionInfo>& versions) {
    std::vector<std::string> names;
    for (const auto& version : versions) {
        names.push_back(version.GetFolderName());
    }
    return names;
}

// The components are parsed to integers while the folder name keeps the text as given: "1.02.30"
// yields 1, 2, 30 but is still named "1.02.30".
TEST(VersionInfoTest, ComponentsAreDecimalIntegers) {
    VersionInfo version("1.02.30");
    EXPECT_EQ(version.versions, (std::vector<int>{1, 2, 30}));
    EXPECT_EQ(version.GetFolderName(), "1.02.30");
    EXPECT_TRUE(version.fileMd5List.empty());
    // Empty components, signs, blanks and letters are refused, as is 99999999999, which does not
    // fit an int.
    for (const char* bad :
         {"", ".", "1.", ".1", "1..2", "1.a", "1.-2", "+1", "v1", "1.2 ", " 1", "1.99999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(VersionInfo{bad}, engine::FormatError);
        EXPECT_THROW(VersionUtils::CompareVersion("1.0", bad), engine::FormatError);
    }
}

// The result is the second version's component minus the first's at the first difference: "2"
// against "10" gives 10 - 2 = 8. Components beyond the shorter version are not looked at, so "1.2"
// equals "1.2.5".
TEST(VersionInfoTest, CompareWalksTheCommonComponents) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.2.3", "1.3.0", 1},
        {"1.3.0", "1.2.3", -1},
        {"1.2.9", "1.2.10", 1},
        {"2", "10", 8},
        {"1.0", "1.0", 0},
        {"1.2", "1.2.5", 0},
        // The second version shorter: the walk ends with it instead of reading past its end.
        {"1.2.5", "1.2", 0},
        {"1.3.5", "1.2", -1},
        {"0", "2147483647", 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(VersionUtils::CompareVersion(c.a, c.b), c.expected);
    }
}

// The new name is rebuilt from the integers, so "01.2" loses its leading zero and becomes "1.3".
// There is no carry into the component before: 9 becomes 10.
TEST(VersionInfoTest, NextVersionIncreasesTheLastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"3", "4"}, {"1.2.9", "1.2.10"}, {"01.2", "1.3"}, {"1.0.0", "1.0.1"}};
    for (const auto& [version, next] : cases) {
        VersionInfo result = VersionInfo(version).GetNextVersion();
        EXPECT_EQ(result.GetFolderName(), next);
        EXPECT_EQ(VersionUtils::CompareVersion(version, next), 1);
    }
    // 2147483647 is the largest 32-bit int. The version itself is well formed, so the error is an
    // ArgumentError and not a FormatError.
    EXPECT_THROW(VersionInfo("1.2147483647").GetNextVersion(), engine::ArgumentError);
}

TEST(VersionInfoTest, VersionListKeepsTheNewerUpToTheTarget) {
    const std::vector<std::string> list = {"1.0.1", "1.0.2", "1.0.3"};
    EXPECT_EQ(Names(VersionUtils::GetVersionList(list, "1.0.1", "1.0.2")),
              std::vector<std::string>{"1.0.2"});
    const std::vector<std::string> unordered = {"1.0.3", "1.0.2", "1.0.9", "1.0.1", "1.0.10"};
    // The result keeps the order of the input instead of sorting it. 1.0.10 is dropped because 10
    // exceeds 9 as a number, although it sorts before "1.0.9" as text.
    EXPECT_EQ(Names(VersionUtils::GetVersionList(unordered, "1.0.1", "1.0.9")),
              (std::vector<std::string>{"1.0.3", "1.0.2", "1.0.9"}));
    EXPECT_TRUE(VersionUtils::GetVersionList({}, "1.0.1", "2.0").empty());
    EXPECT_TRUE(VersionUtils::GetVersionList(list, "1.0.3", "2.0").empty());
    const std::vector<std::string> bad = {"1.0.2", "next"};
    EXPECT_THROW(VersionUtils::GetVersionList(bad, "1.0.1", "2.0"), engine::FormatError);
}

// The package sits in a folder with capitals, as installed packages often do.
class VersionUtilsTest : public tessel_test::EngineTest {
  protected:
    // Passing false leaves the start of the engine to this constructor, because the package path
    // and config.txt have to be in place before StartEngine runs.
    VersionUtilsTest() : EngineTest(false) {
        m_options.application.packagePath = m_package.File("Game");
        m_package.Write("Game/Resources/config.txt", "RES_VERSION=12\r\n");
        StartEngine();
        Tessel::DefaultPackConfig::ResetInstance();
    }
    ~VersionUtilsTest() override { Tessel::DefaultPackConfig::ResetInstance(); }

    // Writing a list also creates the folder of its version, which is what GetLastVersion looks
    // for.
    void WriteList(const std::string& version, std::string_view content) {
        m_package.Write("Game/Hotfix/" + version + "/files.txt", content);
    }
};

// Each line is a name and a digest separated by a bar. Both line endings, an empty line and an
// empty digest are accepted, so this text yields three entries.
TEST_F(VersionUtilsTest, LoadsTheFileListOfAVersion) {
    WriteList("1.0.2", "a.txt|0cc175b9c0f1b6a831c399e269772661\r\nsub/b.txt|bbb\n\nc.txt|\n");
    VersionInfo version("1.0.2");
    version.LoadMd5File();
    EXPECT_EQ(version.fileMd5List.size(), 3u);
    EXPECT_TRUE(version.IsFileSame("a.txt", "0cc175b9c0f1b6a831c399e269772661"));
    // Digests are compared as text, so the same digest in capitals counts as different.
    EXPECT_FALSE(version.IsFileSame("a.txt", "0CC175B9C0F1B6A831C399E269772661"));
    EXPECT_TRUE(version.IsFileSame("sub/b.txt", "bbb"));
    EXPECT_TRUE(version.IsFileSame("c.txt", ""));
    // A file that is not listed is never the same, not even for an empty digest, unlike c.txt,
    // which is listed with one.
    EXPECT_FALSE(version.IsFileSame("d.txt", ""));

    // Loading again replaces the list.
    WriteList("1.0.2", "d.txt|ddd\n");
    version.LoadMd5File();
    EXPECT_EQ(version.fileMd5List.size(), 1u);
    EXPECT_TRUE(version.IsFileSame("d.txt", "ddd"));
}

TEST_F(VersionUtilsTest, ABadFileListIsAnErrorAndKeepsThePreviousList) {
    WriteList("2.0", "a.txt|aaa\n");
    VersionInfo version("2.0");
    version.LoadMd5File();

    // A repeated name, a line without a bar and an empty name are refused; for the last two the
    // message gives the line, counted from 1.
    const std::pair<std::string_view, std::string_view> bad[] = {
        {"a.txt|aaa\nb.txt|bbb\na.txt|ccc\n", "\"a.txt\" again"},
        {"a.txt|aaa\nno digest here\n", "line 2"},
        {"|aaa\n", "line 1"},
    };
    for (const auto& [content, message] : bad) {
        SCOPED_TRACE(content);
        WriteList("2.0", content);
        try {
            version.LoadMd5File();
            ADD_FAILURE() << "no error";
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
        // The list loaded before the loop must survive. In the first case a half-read list would
        // also hold b.txt, which the size check would reveal.
        EXPECT_EQ(version.fileMd5List.size(), 1u);
        EXPECT_TRUE(version.IsFileSame("a.txt", "aaa"));
    }
    // A list that does not exist is an IoError, which callers can tell apart from a malformed one.
    EXPECT_THROW(VersionInfo("3.0").LoadMd5File(), engine::IoError);
}

// Newest means by number: 1.0.10 wins although "1.0.9" comes last by name.
TEST_F(VersionUtilsTest, LastVersionIsTheNewestFolder) {
    EXPECT_EQ(VersionUtils::GetLastVersion(), std::nullopt);  // no hot-fix folder at all
    std::filesystem::create_directories(m_package.File("Game/Hotfix"));
    EXPECT_EQ(VersionUtils::GetLastVersion(), std::nullopt);

    for (const char* name : {"1.0.9", "1.0.10", "1.0.2"}) {
        WriteList(name, "");
    }
    // Its name would beat the others, so this shows that plain files are passed over.
    m_package.Write("Game/Hotfix/9.9.9", "a file, not a version folder");
    auto last = VersionUtils::GetLastVersion();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->GetFolderName(), "1.0.10");
    last->LoadMd5File();  // the folder it names is the one that was listed

    // Of versions that compare equal, the first by name.
    WriteList("1.1.0", "");
    WriteList("1.1", "");
    EXPECT_EQ(VersionUtils::GetLastVersion()->GetFolderName(), "1.1");

    // A folder whose name is no version is an error, whereas the plain file above was skipped.
    std::filesystem::create_directories(m_package.File("Game/Hotfix/backup"));
    EXPECT_THROW(VersionUtils::GetLastVersion(), engine::FormatError);
}

// GetCurrentVersionStr returns the raw file text, line ending included, and an empty string when
// there is no file. The pack configuration holds its own copy without the line ending.
TEST_F(VersionUtilsTest, CurrentVersionFileWithoutTouchingThePackConfig) {
    EXPECT_EQ(VersionUtils::GetCurrentVersionStr(), "");
    m_data.Write("framework/version.txt", "15\r\n");
    EXPECT_EQ(VersionUtils::GetCurrentVersionStr(), "15\r\n");
    // This instance takes its version from the file now, so the checks below can tell the value in
    // memory from the one on disk.
    auto& config = Tessel::DefaultPackConfig::getIns();
    ASSERT_EQ(config.sdResVer(), "15");

    // An existing version file is left as it is, down to its CRLF.
    VersionUtils::CreateCurVersion();
    EXPECT_EQ(VersionUtils::GetCurrentVersionStr(), "15\r\n");
    VersionUtils::SetCurrentVersion("21");
    EXPECT_EQ(m_data.Read("framework/version.txt"), "21\n");
    EXPECT_EQ(VersionUtils::GetCurrentVersionStr(), "21\n");
    // SetCurrentVersion changed the file only; the configuration still holds the version it read
    // before.
    EXPECT_EQ(config.sdResVer(), "15");
    EXPECT_FALSE(m_data.Exists("framework/version.txt.tmp"));

    // The pack configuration stores its version through the same write.
    config.SaveCurVersion("22");
    EXPECT_EQ(VersionUtils::GetCurrentVersionStr(), "22\n");
    // Unlike SetCurrentVersion, SaveCurVersion also updates the version held in memory.
    EXPECT_EQ(config.sdResVer(), "22");
}

}  // namespace
