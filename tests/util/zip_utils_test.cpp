/*
 * Checks ZipUtils by packing a small source tree and comparing what comes back out of the archive.
 * The fixture builds the tree in a temporary folder, recording callbacks note which entries were
 * offered and how often the end was reported, and Tree reads an output folder into a map that can
 * be compared in one step. The cases cover round trips from several kinds of input, entries
 * refused by a callback, failures that must leave older files alone, entry names that lead out of
 * the output folder, and unpacking with the unzip command.
 */
#include "util/zip_utils.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>

#include "engine/core/debug.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Tessel::ZipUtils;
using Entry = ZipUtils::ZipEntry;

// A linear congruential generator with a fixed start gives the same bytes on every run. The top
// byte of the state is used because the low bits of such a generator repeat after short periods.
std::string Binary(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 99;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Every file below `root`, by relative path, with its content.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        // Folders are left out of the map, so an empty folder makes no difference to a comparison.
        if (item.is_regular_file()) {
            std::ifstream in(item.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            files[fs::relative(item.path(), root).string()] = content.str();
        }
    }
    return files;
}

// Records the calls in order and lets a test refuse entries through accept. An entry is noted in
// pre before accept decides, so refused entries are listed there too.
struct RecordingZip : ZipUtils::ZipCallback {
    std::function<bool(const Entry&)> accept = [](const Entry&) { return true; };
    std::vector<std::string> pre, post;
    std::vector<bool> finished;
    bool OnPreZip(const Entry& entry) override {
        pre.push_back(entry.name);
        return accept(entry);
    }
    void OnPostZip(const Entry& entry) override { post.push_back(entry.name); }
    void OnFinished(bool result) override { finished.push_back(result); }
};

struct RecordingUnzip : ZipUtils::UnzipCallback {
    std::function<bool(const Entry&)> accept = [](const Entry&) { return true; };
    std::vector<std::string> post;
    // Kept as a list rather than a flag, so that a second OnFinished call would show up in the
    // comparison.
    std::vector<bool> finished;
    bool OnPreUnzip(const Entry& entry) override { return accept(entry); }
    void OnPostUnzip(const Entry& entry) override { post.push_back(entry.name); }
    void OnFinished(bool result) override { finished.push_back(result); }
};

// A stream that can only be read forward, as from a pipe.
class ForwardOnlyBuffer : public std::streambuf {
  public:
    explicit ForwardOnlyBuffer(std::string data) : m_data(std::move(data)) {
        // The read area points into m_data, which is already initialized when the body runs. No
        // seek method is overridden, so the defaults of std::streambuf make seekg and tellg fail,
        // and reading past the last byte gives end of file.
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

  private:
    std::string m_data;
};

class ZipUtilsTest : public ::testing::Test {
  protected:
    // Both m_dir and m_big are initialized before this body runs, although they are declared
    // further down.
    ZipUtilsTest() {
        m_dir.Write("src/top/a.txt", "alpha");
        m_dir.Write("src/top/sub/b.bin", m_big);
        m_dir.Write("src/top/sub/deeper/c.txt", "gamma");
        m_dir.Write("src/top/sub/empty.txt", "");
        m_dir.Write("src/loose.txt", "loose");
    }

    // A packed folder keeps its own name as the first part of its entries, while a file passed
    // directly lands at the root: src/top/a.txt becomes top/a.txt and src/loose.txt becomes
    // loose.txt.
    std::map<std::string, std::string> Expected() const {
        return {{"top/a.txt", "alpha"},
                {"top/sub/b.bin", m_big},
                {"top/sub/deeper/c.txt", "gamma"},
                {"top/sub/empty.txt", ""},
                {"loose.txt", "loose"}};
    }
    // The folder is given with a trailing slash here and without one in CallbacksSkipEntries; both
    // must give entry names that start with top/.
    std::vector<std::string> Inputs() const {
        return {m_dir.File("src/top/"), m_dir.File("src/loose.txt")};
    }
    std::string Archive() const { return m_dir.File("out.zip"); }

    tessel_test::TempDir m_dir;
    const std::string m_big = Binary(100000);
};

TEST_F(ZipUtilsTest, ZipThenUnzipRestoresTheTreeInEveryForm) {
    // Each form unpacks the archive that Archive() names at the moment of the call, so the same
    // lambdas serve both passwords.
    const std::map<std::string,
                   std::function<bool(const std::string&, const std::string&, RecordingUnzip&)>>
        forms = {
            {"file",
             [&](auto& out, auto& password, auto& callback) {
                 return ZipUtils::UnzipFile(Archive(), out, password, &callback);
             }},
            {"bytes",
             [&](auto& out, auto& password, auto& callback) {
                 std::string bytes = m_dir.Read("out.zip");
                 std::vector<uint8_t> data(bytes.begin(), bytes.end());
                 return ZipUtils::UnzipFile(data, out, password, &callback);
             }},
            {"stream",
             [&](auto& out, auto& password, auto& callback) {
                 std::ifstream in(Archive(), std::ios::binary);
                 return ZipUtils::UnzipFile(in, out, password, &callback);
             }},
            {"stream read where it stands",
             [&](auto& out, auto& password, auto& callback) {
                 std::istringstream in("prefix" + m_dir.Read("out.zip"));
                 // Skips the six bytes of "prefix". The archive then starts at the current
                 // position, so code that rewound the stream to its beginning would read the wrong
                 // bytes.
                 in.ignore(6);
                 return ZipUtils::UnzipFile(in, out, password, &callback);
             }},
            {"forward-only stream",
             [&](auto& out, auto& password, auto& callback) {
                 ForwardOnlyBuffer buffer(m_dir.Read("out.zip"));
                 std::istream in(&buffer);
                 return ZipUtils::UnzipFile(in, out, password, &callback);
             }},
        };
    for (std::string password : {"", "s3cret pass"}) {
        RecordingZip zipped;
        // The second round writes over the archive of the first, this time with a password.
        ASSERT_TRUE(ZipUtils::Zip(Inputs(), Archive(), password, &zipped));
        EXPECT_EQ(zipped.finished, std::vector<bool>{true});
        // A folder comes before its contents, and the files of a folder before its subfolders:
        // top/sub/empty.txt precedes top/sub/deeper/.
        EXPECT_EQ(zipped.pre,
                  (std::vector<std::string>{"top/", "top/a.txt", "top/sub/", "top/sub/b.bin",
                                            "top/sub/empty.txt", "top/sub/deeper/",
                                            "top/sub/deeper/c.txt", "loose.txt"}));
        EXPECT_EQ(zipped.post.size(), zipped.pre.size());
        EXPECT_EQ(zipped.post.back(), "loose.txt");
        for (const auto& [form, unzip] : forms) {
            SCOPED_TRACE(form + (password.empty() ? "" : " with a password"));
            // The password's length keeps the rounds apart, as in out-0-file and out-11-file, so
            // files left by the first round cannot hide a failure in the second.
            std::string out = m_dir.File("out-" + std::to_string(password.size()) + "-" + form);
            RecordingUnzip callback;
            EXPECT_TRUE(unzip(out, password, callback));
            EXPECT_EQ(callback.finished, std::vector<bool>{true});
            // The archive has eight entries, but the three folders are not reported to
            // OnPostUnzip, which leaves the five files.
            EXPECT_EQ(callback.post.size(), 5u);
            EXPECT_EQ(Tree(out), Expected());
        }
    }
}

TEST_F(ZipUtilsTest, CallbacksSkipEntries) {
    RecordingZip zipped;
    // Refusing a folder leaves out everything below it. The entries under top/sub/ are not even
    // offered, so they are missing from pre as well.
    zipped.accept = [](const Entry& entry) { return entry.name != "top/sub/"; };
    ASSERT_TRUE(ZipUtils::Zip({m_dir.File("src/top"), m_dir.File("src/loose.txt")}, Archive(), "",
                              &zipped));
    EXPECT_EQ(zipped.pre, (std::vector<std::string>{"top/", "top/a.txt", "top/sub/", "loose.txt"}));

    RecordingUnzip unzipped;
    unzipped.accept = [](const Entry& entry) { return entry.name != "loose.txt"; };
    ASSERT_TRUE(ZipUtils::UnzipFile(Archive(), m_dir.File("out"), "", &unzipped));
    EXPECT_EQ(Tree(m_dir.File("out")),
              (std::map<std::string, std::string>{{"top/a.txt", "alpha"}}));
    // A refused entry gets no OnPostUnzip call.
    EXPECT_EQ(unzipped.post, std::vector<std::string>{"top/a.txt"});

    // Refusing everything still writes an archive, an empty one.
    RecordingZip refuseAll;
    refuseAll.accept = [](const Entry&) { return false; };
    ASSERT_TRUE(ZipUtils::Zip(Inputs(), m_dir.File("empty.zip"), "", &refuseAll));
    EXPECT_TRUE(ZipUtils::UnzipFile(m_dir.File("empty.zip"), m_dir.File("out-empty")));
    // Tree throws when its root does not exist, so this also needs the output folder to be created
    // for an archive without entries.
    EXPECT_TRUE(Tree(m_dir.File("out-empty")).empty());
}

TEST_F(ZipUtilsTest, FailedZipReportsFalseAndLeavesAnOlderArchive) {
    m_dir.Write("out.zip", "older archive");
    // In the first row a readable file comes before the missing one, so the failure strikes after
    // an input that could be packed. In the last row both inputs map to the entry name loose.txt.
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        std::string output;
    } cases[] = {
        {"missing path", {m_dir.File("src/loose.txt"), m_dir.File("src/missing.txt")}, Archive()},
        {"no list", {}, Archive()},
        {"no output", {m_dir.File("src/loose.txt")}, ""},
        {"output folder missing", {m_dir.File("src/loose.txt")}, m_dir.File("no/such/out.zip")},
        {"same entry twice", {m_dir.File("src/loose.txt"), m_dir.File("src/loose.txt")}, Archive()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture quiet;
        RecordingZip callback;
        EXPECT_FALSE(ZipUtils::Zip(c.inputs, c.output, "", &callback));
        // A failure is still reported through the callback, exactly once.
        EXPECT_EQ(callback.finished, std::vector<bool>{false});
        EXPECT_EQ(m_dir.Read("out.zip"), "older archive");
        EXPECT_FALSE(m_dir.Exists("no/such/out.zip"));
    }
    // The steps log under their own names.
    engine::LogCapture log;
    zip_t* archive = zip_open(m_dir.File("steps.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(archive, nullptr);
    ZipUtils::ZipOutputStream stream{archive, "", 6};
    // These steps are called directly on an open libzip archive, without the surrounding Zip call,
    // so each has to log its own failure.
    EXPECT_FALSE(ZipUtils::ZipFile(m_dir.File("src/missing.txt"), "", stream));
    EXPECT_FALSE(ZipUtils::ZipDirectory(m_dir.File("src/missing/"), "", stream));
    // Frees the archive handle without writing steps.zip.
    zip_discard(archive);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "[ZipUtility.ZipFile]: cannot read"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "[ZipUtility.ZipDirectory]: "));
}

TEST_F(ZipUtilsTest, FailedUnzipReportsFalseAndKeepsOlderFiles) {
    ASSERT_TRUE(ZipUtils::Zip({m_dir.File("src/loose.txt")}, Archive(), "right"));
    // This has the same name as the archived entry, so an extraction that overwrote the target
    // before it had succeeded would be noticed.
    m_dir.Write("out/loose.txt", "older");
    // The last row passes the right password, which leaves the empty output folder as the only
    // reason to fail.
    const struct {
        const char* name;
        std::function<bool(RecordingUnzip&)> unzip;
    } cases[] = {
        {"wrong password",
         [&](auto& callback) {
             return ZipUtils::UnzipFile(Archive(), m_dir.File("out"), "wrong", &callback);
         }},
        {"no password",
         [&](auto& callback) {
             return ZipUtils::UnzipFile(Archive(), m_dir.File("out"), "", &callback);
         }},
        {"missing archive",
         [&](auto& callback) {
             return ZipUtils::UnzipFile(m_dir.File("missing.zip"), m_dir.File("out"), "",
                                        &callback);
         }},
        {"bytes that are no archive",
         [&](auto& callback) {
             std::vector<uint8_t> junk(300, 'P');
             return ZipUtils::UnzipFile(junk, m_dir.File("out"), "", &callback);
         }},
        {"no bytes",
         [&](auto& callback) {
             return ZipUtils::UnzipFile(std::span<const uint8_t>{}, m_dir.File("out"), "",
                                        &callback);
         }},
        {"no output",
         [&](auto& callback) { return ZipUtils::UnzipFile(Archive(), "", "right", &callback); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture quiet;
        RecordingUnzip callback;
        EXPECT_FALSE(c.unzip(callback));
        EXPECT_EQ(callback.finished, std::vector<bool>{false});
        // Comparing the whole tree also catches partial or temporary files left beside the older
        // one.
        EXPECT_EQ(Tree(m_dir.File("out")),
                  (std::map<std::string, std::string>{{"loose.txt", "older"}}));
    }
    engine::LogCapture log;
    EXPECT_FALSE(ZipUtils::UnzipFile(Archive(), m_dir.File("out"), "wrong"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "[ZipUtility.UnzipFile]: "));
}

TEST_F(ZipUtilsTest, UnzipSkipsEntriesOutsideTheOutputFolder) {
    // Archivers strip parent steps, so the archive is written with libzip directly.
    std::string good = "good";
    std::string evil = "evil";
    zip_t* archive = zip_open(Archive().c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(archive, nullptr);
    // Both bad names climb one level above the output folder: in/../../evil2.txt first enters in,
    // then goes up twice.
    for (const char* name : {"../evil.txt", "in/../../evil2.txt", "ok/good.txt"}) {
        // This must be a reference. With the last argument 0, zip_source_buffer neither copies nor
        // frees the bytes, so they have to live until zip_close has read them.
        std::string& content = std::string(name).starts_with("ok") ? good : evil;
        ASSERT_GE(zip_file_add(archive, name,
                               zip_source_buffer(archive, content.data(), content.size(), 0), 0),
                  0);
    }
    ASSERT_EQ(zip_close(archive), 0);

    engine::LogCapture log;
    // Unpacking into out/inner makes a step upwards land in out, where the tree comparison below
    // would find it.
    EXPECT_TRUE(ZipUtils::UnzipFile(Archive(), m_dir.File("out/inner")));
    EXPECT_EQ(Tree(m_dir.File("out")),
              (std::map<std::string, std::string>{{"inner/ok/good.txt", "good"}}));
    // One warning is expected for each of the two skipped entries, and the call as a whole still
    // succeeds.
    EXPECT_EQ(log.Count(engine::LogType::Warning), 2u);
}

// Other tools must read what Zip writes, and its password must really protect the entries.
TEST_F(ZipUtilsTest, InfoZipUnpacksAPasswordArchive) {
    ASSERT_TRUE(ZipUtils::Zip(Inputs(), Archive(), "0ther-Tool!"));

    // The -o option overwrites without asking, so the command does not stop at a prompt. The test
    // needs unzip on the search path.
    auto wrong = tessel_test::RunProcess(
        {"unzip", "-P", "not it", "-o", Archive(), "-d", m_dir.File("wrong")});
    EXPECT_NE(wrong.exitCode, 0);
    auto run = tessel_test::RunProcess(
        {"unzip", "-P", "0ther-Tool!", "-o", Archive(), "-d", m_dir.File("theirs")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Tree(m_dir.File("theirs")), Expected());
    EXPECT_TRUE(fs::is_directory(m_dir.File("theirs/top/sub/deeper")));
}

}  // namespace
