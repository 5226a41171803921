// The development server's web side on loopback, asked by the engine's HTTP client (and by the
// HTTP library's client where a test needs the bytes as they arrive).
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/errors.h"
#include "engine/web/http_client.h"
#include "tests/support/temp_dir.h"
#include "tools/devserver/web_server.h"
#include "tools/pack/packer.h"
#include "util/archive_check.h"
#include "util/game_utils.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using devserver::ArchiveFaults;
using devserver::WebServer;
using devserver::WebServerOptions;
using Json = nlohmann::ordered_json;
using tessel_test::TempDir;

// Fourteen digits, sent as `v` with the version checks. MalformedQueriesGet400 shows that a
// shorter value and one with a letter are refused.
constexpr const char* kStamp = "20240102030405";

// Bytes that differ from position to position, so a shifted or partial body shows.
std::string ArchiveBytes(size_t size) {
    std::string bytes;
    // The fixed start value gives the same bytes in each run, so a failure can be repeated.
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
    uint32_t state = 7;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after a short
        // period, which could hide a body shifted by that distance.
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

// Each test gets its own folder, filled in the constructor before a server exists. A test first
// adjusts the release file or the options and then calls Start; Get and Check use m_server and
// must come after it.
class DevServerWebTest : public ::testing::Test {
  protected:
    DevServerWebTest() {
        // 200 * 1024 + 3 = 204803 bytes: large enough to arrive in several pieces, and no multiple
        // of a usual buffer size, so a lost tail shows.
        m_archive = ArchiveBytes(200 * 1024 + 3);
        m_dir.Write("res/res_13.zip", m_archive);
        m_dir.Write("res/res_14.zip", "the second archive");
        m_dir.Write("res/sub/res_15.zip", "below a folder");
        // This file lies beside the archive folder, not in it. The path tests try to reach it from
        // below /res/.
        m_dir.Write("outside.txt", "not an archive");
        m_release = m_dir.Write("release/release.json", "{}");
    }

    void Start(WebServerOptions options = {}) {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // Tests must therefore take addresses from WebUrl, WebPort and ReportUrl after the start.
        options.webPort = 0;
        options.reportPort = 0;
        // Only what the test left empty is filled in. The two ports above and the log function
        // below are replaced in any case.
        if (options.releaseFile.empty()) {
            options.releaseFile = m_release;
        }
        if (options.archiveFolder.empty()) {
            options.archiveFolder = m_dir.File("res");
        }
        options.log = [this](const std::string& line) {
            // The server may log from a thread of its own while the test reads, so each access to
            // m_log takes this lock.
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        };
        m_server = std::make_unique<WebServer>(std::move(options));
    }

    std::string Log() {
        std::lock_guard lock(m_logMutex);
        std::string text;
        for (const std::string& line : m_log) {
            text += line + "\n";
        }
        return text;
    }

    engine::HttpResponse Get(const std::string& path, engine::HttpHeaders headers = {}) {
        engine::HttpRequestOptions request;
        request.url = m_server->WebUrl(path);
        request.headers = std::move(headers);
        request.timeoutSeconds = 20;
        return engine::HttpClient::Send(request);
    }

    // The values go into the query unescaped, so they must hold only characters that may stand
    // there as they are.
    engine::HttpResponse Check(const std::string& version, const std::string& res) {
        return Get("/android.jsp?version=" + version + "&res=" + res + "&unionid=1001&v=" + kStamp);
    }

    TempDir m_dir;
    std::string m_archive;
    std::string m_release;
    std::unique_ptr<WebServer> m_server;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

TEST_F(DevServerWebTest, TheVersionCheckListsTheArchivesNewerThanTheClientsResources) {
    // Two entries as tessel-pack writes them, one inline with a signature.
    TempDir builds;
    std::string settings = builds.Write("settings.txt", "archive_password=secret-password\n");
    builds.Write("b12/a.assetpack", "a1");
    builds.Write("b13/a.assetpack", "a2");
    builds.Write("b14/a.assetpack", "a3");
    // The arguments name the older and the newer build folder, the settings, the URL, the version
    // and the archive to write. The entry is read back from the archive's path plus ".json". This
    // URL is relative and the next one absolute, because the server must treat the two
    // differently.
    Tessel::pack::PackUpdate({builds.File("b12"), builds.File("b13"), settings, "res/", "13",
                              m_dir.File("release/res_13.zip")});
    Tessel::pack::PackUpdate({builds.File("b13"), builds.File("b14"), settings,
                              "http://cdn.test/res/res_14.zip", "14",
                              m_dir.File("release/res_14.zip")});
    Json entry13 = Json::parse(m_dir.Read("release/res_13.zip.json"));
    Json entry14 = Json::parse(m_dir.Read("release/res_14.zip.json"));
    // This entry stands in the release file itself instead of being named by file. Its size and
    // version are strings, as the server demands.
    Json entry15 = {{"size", "1572864"},
                    {"url", "http://cdn.test/res/res_15.zip"},
                    {"ver", "15"},
                    {"sha256", std::string(64, 'a')},
                    {"sig", "c2lnbmF0dXJl"}};
    Json release = {{"appVersion", "1.2.0"},
                    {"appUrl", "http://cdn.test/game-1.2.0.apk"},
                    {"gameIp", "10.0.0.5:30111"},
                    {"archives", {"res_13.zip.json", "res_14.zip.json", entry15}}};
    m_dir.Write("release/release.json", release.dump());
    Start();

    std::string base = m_server->WebUrl("/");
    // Only the relative URL changes on the way to the client: the server puts its own address
    // before it. `base` already ends in a slash, so none is added. Entries 14 and 15 must come
    // through untouched, signature included.
    Json served13 = entry13;
    served13["url"] = base + "res/res_13.zip";
    // Both sides of the comparison below start from this entry, so a hash missing from it would go
    // unnoticed without this check.
    ASSERT_TRUE(entry13.contains("sha256"));

    struct Case {
        std::string version;
        std::string res;
        bool isUpdate;
        std::vector<Json> vers;
    };
    // The archive list depends on `res` alone and the update flag on `version` alone. Resource
    // numbers compare by value, so "0013" equals 13 and gets 14 and 15. Versions compare part by
    // part as numbers with missing parts as zero: "1.2" equals 1.2.0, "1.10.0" is newer although
    // it sorts first as text, and "1.1.9" and "1" are older.
    const Case cases[] = {
        {"1.2.0", "12", false, {served13, entry14, entry15}},
        {"1.2.0", "13", false, {entry14, entry15}},
        {"1.2.0", "0013", false, {entry14, entry15}},
        {"1.2.0", "14", false, {entry15}},
        {"1.2.0", "15", false, {}},
        {"1.2.0", "99", false, {}},
        {"1.2", "12", false, {served13, entry14, entry15}},
        {"1.2.0.0", "15", false, {}},
        {"1.10.0", "15", false, {}},
        {"1.1.9", "15", true, {}},
        {"0.9", "12", true, {served13, entry14, entry15}},
        {"1", "15", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + " res " + c.res);
        engine::HttpResponse response = Check(c.version, c.res);
        ASSERT_EQ(response.status, 200) << response.body;
        EXPECT_EQ(response.Header("Content-Type"), "application/json");
        Json answer = Json::parse(response.body);
        Json expected = {{"isUpdate", c.isUpdate},
                         {"appUrl", "http://cdn.test/game-1.2.0.apk"},
                         {"vers", c.vers},
                         {"gameIp", "10.0.0.5:30111"}};
        // Key order included: the client reads the keys in document order.
        EXPECT_EQ(answer.dump(), expected.dump());
    }
    // Successful checks must leave the log empty; the test of broken release files relies on a
    // line for each failure.
    EXPECT_TRUE(Log().empty()) << Log();
}

// The release has no "gameIp", and the expected answer has no such key either: comparing the whole
// text also catches a key that should be absent.
TEST_F(DevServerWebTest, AnExpansionFileAndAMinimalRelease) {
    m_dir.Write("release/release.json", R"({"appVersion": "2.0", "appUrl": "http://a.test/app",
        "expansion": {"url": "res/main.obb", "size": 104857600}, "archives": []})");
    Start();
    Json answer = Json::parse(Check("2.0", "1").body);
    // The relative expansion URL comes back absolute, as archive URLs do, and its size stays a
    // number, unlike the string sizes of the archives.
    EXPECT_EQ(answer.dump(), (Json{{"isUpdate", false},
                                   {"appUrl", "http://a.test/app"},
                                   {"vers", Json::array()},
                                   {"obbSize", 104857600},
                                   {"obbPath", m_server->WebUrl("/res/main.obb")}})
                                 .dump());
    // The check answers below any base folder the client's RES_URL names.
    EXPECT_EQ(
        Get(std::string("/cfg/game/android.jsp?version=2.0&res=1&unionid=7&v=") + kStamp).status,
        200);
}

// Each query spoils one field and keeps the others good, so a 400 can be put down to that field.
// The groups are a missing field, a bad version, a bad resource number, a missing or empty
// `unionid`, and a bad `v`. The last value has the right length of fourteen characters and fails
// on its letter alone.
TEST_F(DevServerWebTest, MalformedQueriesGet400) {
    m_dir.Write("release/release.json", R"({"appVersion": "1.0", "appUrl": "u", "archives": []})");
    Start();
    const std::string good = std::string("&unionid=1001&v=") + kStamp;
    const std::string queries[] = {
        std::string("res=12") + good,
        "version=1.0" + good,
        "version=1.x&res=12" + good,
        "version=1..0&res=12" + good,
        "version=.1&res=12" + good,
        "version=1.0&res=-1" + good,
        "version=1.0&res=1e3" + good,
        "version=1.0&res=" + good,
        std::string("version=1.0&res=12&v=") + kStamp,
        std::string("version=1.0&res=12&unionid=&v=") + kStamp,
        "version=1.0&res=12&unionid=1001",
        "version=1.0&res=12&unionid=1001&v=2024",
        "version=1.0&res=12&unionid=1001&v=2024010203040x",
    };
    for (const std::string& query : queries) {
        SCOPED_TRACE(query);
        EXPECT_EQ(Get("/android.jsp?" + query).status, 400);
    }
    // The same query with every field good is accepted, which shows that the refusals above do not
    // come from the parts they share.
    EXPECT_EQ(Get("/android.jsp?version=1.0&res=12" + good).status, 200);
}

TEST_F(DevServerWebTest, ABrokenReleaseFileGives500AndALogLineAndIsReadAgainAtTheNextCheck) {
    // The server starts before the broken files are written. Since each case rewrites the release
    // file under the running server, an answer kept from an earlier check would fail the test.
    Start();
    m_dir.Write("release/good_13.json", R"({"size": "10", "url": "res/a.zip", "ver": "13"})");
    m_dir.Write("release/good_14.json", R"({"size": "10", "url": "res/b.zip", "ver": "14"})");
    auto release = [](const std::string& archives) {
        return R"({"appVersion": "1.0", "appUrl": "http://a.test/app", "archives": )" + archives +
               "}";
    };
    struct Case {
        std::string text;
        std::string logged;
    };
    // Each text breaks one rule and is paired with a part of the message it must cause. The last
    // two cases show that versions must strictly rise: 14 before 13 is refused, and so is 13
    // twice.
    const Case cases[] = {
        {"{\"appVersion\": ", "not JSON"},
        {"[]", "must hold one JSON object"},
        {R"({"appUrl": "u", "archives": []})", "\"appVersion\" must be a string"},
        {R"({"appVersion": "1.0-beta", "appUrl": "u", "archives": []})", "not a dotted version"},
        {R"({"appVersion": "1.0", "archives": []})", "\"appUrl\" must be a string"},
        {R"({"appVersion": "1.0", "appUrl": "u"})", "\"archives\" must be an array"},
        {R"({"appVersion": "1.0", "appUrl": "u", "gameIp": "10.0.0.5", "archives": []})",
         "is not host:port"},
        {R"({"appVersion": "1.0", "appUrl": "u", "expansion": {"url": "x"}, "archives": []})",
         "\"expansion\" must be an object"},
        {release(R"(["missing.json"])"), "cannot read the entry"},
        {release(R"([{"size": 10, "url": "u", "ver": "13"}])"), "\"size\" must be a string"},
        {release(R"([{"size": "10", "url": "u", "ver": "v13"}])"), "is not a decimal number"},
        {release(R"([{"size": "10", "url": "", "ver": "13"}])"), "\"url\" is empty"},
        {release(R"([{"size": "10", "url": "u", "ver": "13", "sha256": "ABC"}])"),
         "\"sha256\" is not 64"},
        {release(R"(["good_14.json", "good_13.json"])"), "oldest first"},
        {release(R"(["good_13.json", "good_13.json"])"), "oldest first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        {
            // Lines of the case before are dropped, so a message found below belongs to this one.
            std::lock_guard lock(m_logMutex);
            m_log.clear();
        }
        m_dir.Write("release/release.json", c.text);
        engine::HttpResponse response = Check("1.0", "12");
        EXPECT_EQ(response.status, 500);
        // The log must name the file as well as the reason. The client gets only the status, so a
        // developer depends on this line.
        EXPECT_NE(Log().find("version check failed: release file " + m_release), std::string::npos)
            << Log();
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
    // A corrected file works at once, without a restart. The client has 13, so of the two entries
    // only 14 is newer.
    m_dir.Write("release/release.json", release(R"(["good_13.json", "good_14.json"])"));
    engine::HttpResponse response = Check("1.0", "13");
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(Json::parse(response.body)["vers"].size(), 1u);

    // A file that disappears while the server runs is an error for that check, not a reason to go
    // on with the last good content.
    fs::remove(m_release);
    EXPECT_EQ(Check("1.0", "13").status, 500);
    EXPECT_NE(Log().find("cannot read the release file"), std::string::npos) << Log();
}

TEST_F(DevServerWebTest, ArchivesComeWholeWithLengthAndStrongValidators) {
    Start();
    engine::HttpResponse response = Get("/res/res_13.zip");
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.body, m_archive);
    EXPECT_EQ(response.Header("Content-Length"), std::to_string(m_archive.size()));
    EXPECT_EQ(response.Header("Accept-Ranges"), "bytes");
    std::string etag = response.Header("ETag");
    // A strong validator starts with the quote; a weak one would start with W/ and could not be
    // used to resume a download.
    EXPECT_EQ(etag.front(), '"');
    // The tag is the first 32 of the 64 hex digits of the file's SHA-256, in quotes. It follows
    // the content and not the time of writing, so the same bytes keep their tag after being copied
    // again.
    EXPECT_EQ(
        etag,
        "\"" + Tessel::ArchiveCheck::Sha256Hex(m_dir.File("res/res_13.zip")).substr(0, 32) + "\"");
    EXPECT_NE(response.Header("Last-Modified").find(" GMT"), std::string::npos);
    EXPECT_NE(Get("/res/res_14.zip").Header("ETag"), etag);
    EXPECT_EQ(Get("/res/sub/res_15.zip").body, "below a folder");

    // New content, new validator: a resumed download must not mix two files.
    m_dir.Write("res/res_13.zip", m_archive + "x");
    EXPECT_NE(Get("/res/res_13.zip").Header("ETag"), etag);

    // Both links lead to things that exist outside the archive folder, the second one to its
    // parent. A 404 for a path through them thus comes from where they lead, not from a missing
    // file.
    fs::create_symlink(m_dir.File("outside.txt"), m_dir.File("res/link.zip"));
    fs::create_directory_symlink(m_dir.Path(), m_dir.File("res/up"));
    // Sent as they are (a URL library would remove the dot steps before they reach the server).
    httplib::Client raw("127.0.0.1", m_server->WebPort());
    // The paths climb out with plain and with encoded dots or slashes, go through the links, name
    // a folder, or name a missing file. The last three spell existing archives in an unusual way,
    // and they too must get 404 instead of being tidied up and served.
    const char* refused[] = {"/res/../outside.txt",
                             "/res/sub/../../outside.txt",
                             "/res/%2e%2e/outside.txt",
                             "/res/..%2foutside.txt",
                             "/res/link.zip",
                             "/res/up/outside.txt",
                             "/res/sub",
                             "/res/sub/",
                             "/res/missing.zip",
                             "/res//res_14.zip",
                             "/res/./res_14.zip",
                             "/res/sub/./res_15.zip"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        auto result = raw.Get(path);
        // A broken connection does not count as a refusal: the server has to answer.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404);
        // Position 0 means that the recorded path begins with /res/. It proves that the request
        // arrived with its dot steps and was not shortened on the way, which would make the 404
        // meaningless.
        EXPECT_EQ(m_server->Requests().back().path.find("/res/"), 0u) << "not seen as an archive";
    }
}

TEST_F(DevServerWebTest, RangesAndIfRange) {
    Start();
    const uint64_t size = m_archive.size();
    engine::HttpResponse whole = Get("/res/res_13.zip");
    const std::string etag = whole.Header("ETag");
    const std::string lastModified = whole.Header("Last-Modified");
    struct Case {
        std::string range;
        std::string ifRange;
        long status;
        uint64_t first;
        uint64_t last;  // inclusive; for 200 the whole file
    };
    // With 204803 bytes the last index is 204802, so "bytes=-5" means 204798 to 204802. An end
    // past the file is cut back to it, and a suffix longer than the file gives all of it, still as
    // 206. Several ranges in one header get the whole file with 200. So does an If-Range that does
    // not match, including a weak form of the right tag, because joining pieces needs a strong
    // match.
    const Case cases[] = {
        {"bytes=0-9", "", 206, 0, 9},
        {"bytes=1000-", "", 206, 1000, size - 1},
        {"bytes=-5", "", 206, size - 5, size - 1},
        {"bytes=-999999999", "", 206, 0, size - 1},
        {"bytes=100-99999999", "", 206, 100, size - 1},
        {"bytes=" + std::to_string(size - 1) + "-", "", 206, size - 1, size - 1},
        {"bytes=0-1,5-6", "", 200, 0, size - 1},
        {"bytes=100-", etag, 206, 100, size - 1},
        {"bytes=100-", lastModified, 206, 100, size - 1},
        {"bytes=100-", "\"an-older-file\"", 200, 0, size - 1},
        {"bytes=100-", "W/" + etag, 200, 0, size - 1},
        {"bytes=100-", "Mon, 01 Jan 2001 00:00:00 GMT", 200, 0, size - 1},
        {"", etag, 200, 0, size - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range + " / " + c.ifRange);
        engine::HttpHeaders headers;
        // An empty string in a case stands for a header that is not sent at all, which differs
        // from one sent without a value.
        if (!c.range.empty()) {
            headers.push_back({"Range", c.range});
        }
        if (!c.ifRange.empty()) {
            headers.push_back({"If-Range", c.ifRange});
        }
        engine::HttpResponse response = Get("/res/res_13.zip", headers);
        ASSERT_EQ(response.status, c.status);
        // `last` is inclusive, hence the + 1: 0-9 is ten bytes. For a 200 the same sum gives the
        // full size.
        EXPECT_EQ(response.body, m_archive.substr(c.first, c.last - c.first + 1));
        EXPECT_EQ(response.Header("Content-Length"), std::to_string(c.last - c.first + 1));
        // Partial answers carry the tag of the whole file, so a client can check each piece
        // against the one before.
        EXPECT_EQ(response.Header("ETag"), etag);
        EXPECT_EQ(response.Header("Content-Range"),
                  c.status == 206 ? "bytes " + std::to_string(c.first) + "-" +
                                        std::to_string(c.last) + "/" + std::to_string(size)
                                  : "");
    }
    for (const std::string& range :
         {"bytes=" + std::to_string(size) + "-", std::string("bytes=-0"),
          "bytes=" + std::to_string(size + 10) + "-" + std::to_string(size + 20)}) {
        SCOPED_TRACE(range);
        engine::HttpResponse response = Get("/res/res_13.zip", {{"Range", range}});
        EXPECT_EQ(response.status, 416);
        EXPECT_EQ(response.Header("Content-Range"), "bytes */" + std::to_string(size));
        EXPECT_TRUE(response.body.empty());
    }
    // The newest record comes last and belongs to the loop's final request. It keeps the Range
    // header as it was sent, and the status that was answered.
    std::vector<devserver::WebRequestRecord> requests = m_server->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().range,
              "bytes=" + std::to_string(size + 10) + "-" + std::to_string(size + 20));
    EXPECT_EQ(requests.back().status, 416);
}

// The body as it arrives, and whether the transfer ended well.
struct RawTransfer {
    bool complete = false;
    int status = 0;
    httplib::Headers headers;
    std::string body;
};

// Collects the body piece by piece, so that bytes received before a failure stay available; the
// engine's client throws in that case and gives none. Status and headers are filled in only for a
// transfer that ended well, so after a cut `status` is 0.
RawTransfer Fetch(int port, const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port);
    // This limit ends the transfer of a stalled archive. Without it the stall test would wait for
    // the client's longer default.
    client.set_read_timeout(std::chrono::seconds(2));
    RawTransfer transfer;
    auto result = client.Get(path, headers, [&](const char* data, size_t size) {
        transfer.body.append(data, size);
        // Returning false would cancel the transfer and make it look like a cut by the server.
        return true;
    });
    transfer.complete = static_cast<bool>(result);
    if (result) {
        transfer.status = result->status;
        transfer.headers = result->headers;
    }
    return transfer;
}

TEST_F(DevServerWebTest, EachArchiveSwitchDoesWhatItSays) {
    Start();
    // Taken before any switch is set, as the tag of the true file to compare with the corrupted
    // one.
    const std::string etag = Get("/res/res_13.zip").Header("ETag");
    const int port = m_server->WebPort();

    // An error status for one archive; the others are served.
    m_server->SetArchiveFaults("res_14.zip", {.status = 404});
    EXPECT_EQ(Get("/res/res_14.zip").status, 404);
    EXPECT_EQ(Get("/res/res_13.zip").status, 200);
    // "*" applies to archives that have no switch of their own. res_14.zip still has its 404 from
    // above, so the two settings are told apart by their status.
    m_server->SetArchiveFaults("*", {.status = 503});
    EXPECT_EQ(Get("/res/res_13.zip").status, 503);
    EXPECT_EQ(Get("/res/res_14.zip").status, 404) << "an archive's own switch wins over *";
    // Removes the "*" setting together with the named ones; a 503 left over would spoil the steps
    // below.
    m_server->ClearArchiveFaults();

    // A cut after 1000 bytes: the declared length stays, the transfer fails.
    m_server->SetArchiveFaults("res_13.zip", {.cutAfter = 1000});
    RawTransfer cut = Fetch(port, "/res/res_13.zip");
    EXPECT_FALSE(cut.complete);
    // The bytes before the cut must be the true start of the file, so a client can keep them and
    // resume from there.
    EXPECT_EQ(cut.body, m_archive.substr(0, 1000));
    EXPECT_THROW(Get("/res/res_13.zip"), engine::IoError);
    // It counts the bytes of each answer, a resumed one too.
    RawTransfer resumed = Fetch(port, "/res/res_13.zip", {{"Range", "bytes=5000-"}});
    // The range starts at 5000 and is cut after 1000 bytes of its own, so 5000 to 5999 arrive.
    // Counted from the start of the file, the limit would have left nothing to send.
    EXPECT_EQ(resumed.body, m_archive.substr(5000, 1000));
    EXPECT_FALSE(resumed.complete);

    // No length: chunked, the whole file, and a good end.
    m_server->SetArchiveFaults("res_13.zip", {.chunked = true});
    RawTransfer chunked = Fetch(port, "/res/res_13.zip");
    EXPECT_TRUE(chunked.complete);
    EXPECT_EQ(chunked.status, 200);
    EXPECT_EQ(chunked.body, m_archive);
    EXPECT_FALSE(chunked.headers.count("Content-Length"));
    EXPECT_EQ(httplib::detail::get_header_value(chunked.headers, "Transfer-Encoding", 0, ""),
              std::string("chunked"));
    // Without a declared length a client recognises the end by the closing chunk. A cut must leave
    // that out, or the shortened file would pass for a complete one.
    m_server->SetArchiveFaults("res_13.zip", {.cutAfter = 777, .chunked = true});
    RawTransfer chunkedCut = Fetch(port, "/res/res_13.zip");
    EXPECT_FALSE(chunkedCut.complete);
    EXPECT_EQ(chunkedCut.body, m_archive.substr(0, 777));

    // A wrong archive: same size, one byte flipped, another hash and another validator.
    m_server->SetArchiveFaults("res_13.zip", {.corrupt = true});
    engine::HttpResponse corrupt = Get("/res/res_13.zip");
    // Must hold before the loop, which uses the same index in both bodies.
    ASSERT_EQ(corrupt.body.size(), m_archive.size());
    size_t differing = 0;
    for (size_t i = 0; i < m_archive.size(); ++i) {
        differing += corrupt.body[i] != m_archive[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 1u);
    std::string fetched = m_dir.Write("fetched.zip", corrupt.body);
    // The second hash is that of the file on disk, which the switch leaves alone: only the answer
    // is altered.
    EXPECT_NE(Tessel::ArchiveCheck::Sha256Hex(fetched),
              Tessel::ArchiveCheck::Sha256Hex(m_dir.File("res/res_13.zip")));
    EXPECT_NE(corrupt.Header("ETag"), etag);
    // A range that holds the flipped byte gets it flipped too; one before it does not.
    size_t middle = m_archive.size() / 2;
    EXPECT_EQ(Get("/res/res_13.zip", {{"Range", "bytes=" + std::to_string(middle - 2) + "-"}}).body,
              corrupt.body.substr(middle - 2));
    EXPECT_EQ(Get("/res/res_13.zip", {{"Range", "bytes=0-99"}}).body, m_archive.substr(0, 100));

    // A stall: the first bytes, then silence until the client gives up.
    m_server->SetArchiveFaults("res_13.zip", {.stallAfter = 2048});
    RawTransfer stalled = Fetch(port, "/res/res_13.zip");
    EXPECT_FALSE(stalled.complete);
    // The 2048 bytes have to reach the client before the silence starts; bytes held back in a
    // buffer would make this body shorter.
    EXPECT_EQ(stalled.body, m_archive.substr(0, 2048));

    // With the switches gone the original bytes come back, without a restart and without writing
    // the file again.
    m_server->ClearArchiveFaults();
    EXPECT_EQ(Get("/res/res_13.zip").body, m_archive);
}

TEST_F(DevServerWebTest, VersionSwitchesDelayAndFailTheCheck) {
    m_dir.Write("release/release.json", R"({"appVersion": "1.0", "appUrl": "u", "archives": []})");
    WebServerOptions options;
    // A switch can be set before the start, as here, or on the running server through the setters
    // used below. Status 0 means no forced status, so the check is answered normally again.
    options.switches.versionStatus = 502;
    Start(options);
    EXPECT_EQ(Check("1.0", "1").status, 502);
    m_server->SetVersionStatus(0);
    EXPECT_EQ(Check("1.0", "1").status, 200);

    m_server->SetVersionDelay(std::chrono::milliseconds(400));
    // The steady clock does not jump when the system time is set. Only the lower bound is checked,
    // since a busy machine may take longer than 400 ms.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Check("1.0", "1").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    // The delay holds the answer only: archives and a second check are not queued behind it.
    m_server->SetVersionStatus(404);
    // A forced status is used while the delay is still on: the two switches are independent.
    EXPECT_EQ(Check("1.0", "1").status, 404);
    m_server->SetVersionDelay(std::chrono::milliseconds(0));
    // Resetting the delay must leave the forced status in place.
    EXPECT_EQ(m_server->Switches().versionStatus, 404);
}

TEST_F(DevServerWebTest, StopReleasesADelayedCheckAndAStalledArchive) {
    m_dir.Write("release/release.json", R"({"appVersion": "1.0", "appUrl": "u", "archives": []})");
    WebServerOptions options;
    // Ten minutes is far longer than a test may take, so the joins below return in time only if
    // Stop wakes the waiting request.
    options.switches.versionDelay = std::chrono::minutes(10);
    options.switches.archives["res_13.zip"].stallAfter = 10;
    Start(options);
    std::thread check([&] {
        engine::HttpRequestOptions request;
        request.url =
            m_server->WebUrl(std::string("/android.jsp?version=1.0&res=1&unionid=1&v=") + kStamp);
        // How the stopped server ends this request is left open: an answer and a broken connection
        // are both accepted. An exception leaving the thread function would terminate the whole
        // test program.
        try {
            engine::HttpClient::Send(request);
        } catch (const engine::IoError&) {
        }
    });
    std::thread archive([port = m_server->WebPort()] {
        httplib::Client client("127.0.0.1", port);
        // As long as the delay of the check, so that the stalled download is ended by the server
        // and not by the client's own timeout.
        client.set_read_timeout(std::chrono::minutes(10));
        client.Get("/res/res_13.zip");
    });
    // Both requests are in the server before it stops.
    for (int i = 0; i < 2000 && m_server->Requests().size() < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_server->Stop();
    // The joins are the real assertion: a request still held by the server would keep its thread
    // waiting here.
    check.join();
    archive.join();
    // A second Stop must do nothing and return, since a test may stop the server before the
    // fixture destroys it.
    m_server->Stop();
}

TEST_F(DevServerWebTest, ReportsAreLoggedOneLineEachAndAnswered) {
    Start();
    auto send = [&](const std::string& url) {
        engine::HttpRequestOptions request;
        request.url = url;
        return engine::HttpClient::Send(request);
    };
    // The URL the client's report transport forms: base + "a=" + the encoded record.
    std::string record = R"({"unionId":"1001","mid":"dev 1+2","evn":"downfail"})";
    engine::HttpResponse answer = send(m_server->ReportUrl() + "a=" + Tessel::UrlEncode(record));
    EXPECT_EQ(answer.status, 200);
    // The quotes inside "ua" are escaped in the record. Reports must give the text back with its
    // escapes, while the log line shows the decoded value.
    std::string runclient =
        R"({"unionId":"1001","mid":"m","evn":"runclient","ver":"12","pf":1,"ua":"Pixel \"7\"","ram":3072})";
    // This form has a path and a question mark before `a=`, the first one has neither; the server
    // has to find the record in both.
    EXPECT_EQ(send(m_server->ReportUrl() + "report?a=" + Tessel::UrlEncode(runclient)).status, 200);
    // Waits at most five seconds for both reports. Reading the list is pointless without them,
    // hence the ASSERT.
    ASSERT_TRUE(m_server->WaitForReports(2, std::chrono::seconds(5)));
    EXPECT_EQ(m_server->Reports(), (std::vector<std::string>{record, runclient}));
    std::string log = Log();
    // The event comes first and then the fields the record holds, so this line ends after `mid`,
    // with no empty `ver` or `ram`. The line break in the searched text checks that nothing
    // follows.
    EXPECT_NE(log.find("report downfail: unionId=1001 mid=dev 1+2\n"), std::string::npos) << log;
    EXPECT_NE(
        log.find("report runclient: unionId=1001 mid=m ver=12 pf=1 ua=Pixel \"7\" ram=3072\n"),
        std::string::npos)
        << log;

    // These are text that is not JSON, the array [1] in encoded form, a request without `a=`, and
    // an object that lacks the event. Each gets 400, and the count below shows that none was
    // stored.
    for (const std::string& bad : {std::string("a=not-json"), std::string("a=%5b1%5d"),
                                   std::string("nothing"), "a=" + Tessel::UrlEncode("{\"x\":1}")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(send(m_server->ReportUrl() + bad).status, 400);
    }
    EXPECT_EQ(m_server->Reports().size(), 2u);
    EXPECT_NE(Log().find("report refused"), std::string::npos);
}

// The executable as a script starts it: reads the ports it prints, asks, and stops it.
TEST(DevServerWebExecutableTest, PrintsItsPortsAndServesUntilStopped) {
    TempDir dir;
    std::string settings =
        dir.Write("settings.txt", "key_derivation_a=5\nkey_derivation_b=11\nkey_derivation_m=99\n");
    std::string release =
        dir.Write("release.json", R"({"appVersion": "1.0", "appUrl": "http://a.test/app",
                                      "archives": [{"size": "5", "url": "res/r.zip", "ver": "3"}]})");
    dir.Write("res/r.zip", "12345");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The child's standard output becomes the write end of the pipe. Its copy of the read end is
    // closed, as only the test reads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Each port is 0, so the program picks free ones and the test can learn them only from what it
    // prints.
    std::vector<std::string> args = {TESSEL_DEVSERVER_PATH,
                                     "--settings",
                                     settings,
                                     "--port",
                                     "0",
                                     "--web-port",
                                     "0",
                                     "--report-port",
                                     "0",
                                     "--release",
                                     release,
                                     "--archives",
                                     dir.File("res"),
                                     "--archive-status",
                                     "gone.zip=410"};
    // The pointers lead into the strings of `args`, which must not change before the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy open the pipe would never report its end, and a program that died early would
    // be noticed only at the deadline.
    close(pipeFds[1]);

    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the line break after the marker as well: output may arrive in pieces, and a port
    // such as 40123 could otherwise be read as 401.
    while (out.find("report server on") == std::string::npos ||
           out.find('\n', out.find("report server on")) == std::string::npos) {
        pollfd ready{pipeFds[0], POLLIN, 0};
        // poll returns after 100 ms at the latest, so the deadline of 20 seconds is checked even
        // when the program prints nothing.
        if (std::chrono::steady_clock::now() > deadline || poll(&ready, 1, 100) < 0) {
            break;
        }
        char buffer[256];
        ssize_t got =
            (ready.revents & (POLLIN | POLLHUP)) ? read(pipeFds[0], buffer, sizeof buffer) : 0;
        // A count of 0 has two meanings: with POLLHUP the program has closed its output, without
        // it poll just timed out and the loop goes on.
        if (got < 0 || (got == 0 && (ready.revents & POLLHUP))) {
            break;
        }
        out.append(buffer, static_cast<size_t>(got));
    }
    // Gives 0 when the marker is missing, which is no valid port to connect to. atoi stops at the
    // first character that is not a digit, here the line break.
    auto portAfter = [&](const std::string& marker) {
        size_t at = out.find(marker);
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + marker.size());
    };
    int webPort = portAfter("web server on 127.0.0.1:");
    int reportPort = portAfter("report server on 127.0.0.1:");
    EXPECT_NE(out.find("game server on 127.0.0.1:"), std::string::npos) << out;
    // Without both ports the requests are left out, but the test still goes on to stop the program
    // and reap it.
    if (webPort > 0 && reportPort > 0) {
        engine::HttpRequestOptions request;
        // Version 0.9 is older than the release's 1.0 and resource 1 is older than archive 3, so
        // this one check must report an update and list the archive.
        request.url = "http://127.0.0.1:" + std::to_string(webPort) +
                      "/android.jsp?version=0.9&res=1&unionid=1&v=" + kStamp;
        engine::HttpResponse answer = engine::HttpClient::Send(request);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(Json::parse(answer.body)["vers"][0]["url"],
                  "http://127.0.0.1:" + std::to_string(webPort) + "/res/r.zip");
        EXPECT_TRUE(Json::parse(answer.body)["isUpdate"].get<bool>());
        request.url = "http://127.0.0.1:" + std::to_string(webPort) + "/res/r.zip";
        EXPECT_EQ(engine::HttpClient::Send(request).body, "12345");
        // No such file exists in the folder. A plain miss would be 404, so 410 proves that the
        // command-line switch was used.
        request.url = "http://127.0.0.1:" + std::to_string(webPort) + "/res/gone.zip";
        EXPECT_EQ(engine::HttpClient::Send(request).status, 410)
            << "a switch from the command line";
        // The event alone is enough for a report to be accepted; the other fields may be missing.
        request.url = "http://127.0.0.1:" + std::to_string(reportPort) +
                      "/a=" + Tessel::UrlEncode(R"({"evn":"downrun"})");
        EXPECT_EQ(engine::HttpClient::Send(request).status, 200);
    } else {
        ADD_FAILURE() << "no ports in: " << out;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(pipeFds[0]);
    // The program has to handle SIGTERM and return 0. Had the signal killed it, WIFEXITED would be
    // false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
