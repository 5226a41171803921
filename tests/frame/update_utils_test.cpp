/*
 * Checks how the JSON answer to an update query is parsed into the UpdateUtils singleton, and how
 * byte counts become megabytes. Tests feed text to SetJsonData, then read back the update flag,
 * the app address, the archive list and its total size; a game server address in the answer ends
 * up in the DefaultPackConfig singleton instead. GameManager::m_downObb switches the parser to a
 * different set of keys. This state is process-wide, so the fixture clears it before and after
 * each of its tests. A malformed answer must raise engine::FormatError and leave nothing of the
 * previous answer behind.
 */
#include "frame/update_utils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "frame/app_const.h"
#include "frame/default_pack_config.h"
#include "frame/game_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

using Tessel::DefaultPackConfig;
using Tessel::GameManager;
using Tessel::UpdateUtils;
using Tessel::verSt;

// Sizes are counted in binary megabytes: 1572864 bytes / 1048576 gives the 1.5 expected below.
constexpr double kMiB = 1024.0 * 1024.0;

// Two archives of 1.5 and 3.0 MB, with the optional checks on one each, and keys to ignore.
constexpr const char* kTwoArchives = R"({
    "unknown": {"nested": [1, 2]},
    "isUpdate": false,
    "appUrl": "http://apps.test/game.apk",
    "vers": [
        {"size": "1572864", "url": "http://res.test/up/a_12.zip", "ver": "12", "sha256": "ab01"},
        {"url": "http://res.test/up/b_13.zip", "ver": "13", "size": "3145728", "sig": "c2ln",
         "extra": true}
    ]
})";

// Gives each test a package with known settings and singletons without earlier state. The base
// class provides the m_package and m_data folders that the tests write into.
class UpdateUtilsTest : public tessel_test::EngineTest {
  protected:
    UpdateUtilsTest() {
        Reset();
        // TCPIP() falls back to this address when no game address from an answer was applied.
        m_package.Write("Resources/settings.txt", "game_server_address=10.0.0.5\n");
        m_package.Write("Resources/config.txt", "CHANNEL_ID=1\r\nAPK_VERSION=1.0\r\nRES_VERSION=1");
    }
    ~UpdateUtilsTest() override { Reset(); }

    // The singletons and statics outlive a test object, so a leftover answer, address or m_downObb
    // flag would change the outcome of whichever test runs next.
    static void Reset() {
        UpdateUtils::ResetInstance();
        DefaultPackConfig::ResetInstance();
        Tessel::AppConst::ResetStatics();
        GameManager::m_downObb = false;
    }

    static UpdateUtils& Utils() { return UpdateUtils::getIns(); }

    // The state expected both after a failed parse and after an answer that carries none of the
    // keys.
    static void ExpectEmpty() {
        EXPECT_FALSE(Utils().IsUpdate());
        EXPECT_EQ(Utils().AppUrl(), "");
        EXPECT_TRUE(Utils().Vers().empty());
        EXPECT_EQ(Utils().TolFileSize(), 0.0f);
    }
};

// The archives must come out in the order of the JSON array, while the order of keys within an
// entry does not matter: the second entry puts its url before its size.
TEST_F(UpdateUtilsTest, ReadsAnAnswerInOrder) {
    Utils().SetJsonData(kTwoArchives);
    EXPECT_FALSE(Utils().IsUpdate());
    EXPECT_EQ(Utils().AppUrl(), "http://apps.test/game.apk");
    const auto& vers = Utils().Vers();
    ASSERT_EQ(vers.size(), 2u);
    // Exact float comparison works here because 1.5, 3.0 and their sum 4.5 have exact binary
    // representations.
    EXPECT_EQ(vers[0].fileSize, 1.5f);
    EXPECT_EQ(vers[0].url, "http://res.test/up/a_12.zip");
    EXPECT_EQ(vers[0].ver, "12");
    EXPECT_EQ(vers[0].fileName, "a_12.zip");
    EXPECT_EQ(vers[0].sha256, "ab01");
    EXPECT_EQ(vers[0].sig, "");
    EXPECT_EQ(vers[1].fileSize, 3.0f);
    EXPECT_EQ(vers[1].fileName, "b_13.zip");
    EXPECT_EQ(vers[1].ver, "13");
    EXPECT_EQ(vers[1].sha256, "");
    EXPECT_EQ(vers[1].sig, "c2ln");
    EXPECT_EQ(Utils().TolFileSize(), 4.5f);

    // A second answer replaces the first as a whole. Its values are edge cases that must pass: a
    // zero size, a url without a slash, which serves as the file name in full, and a version whose
    // leading zeros are kept because it is stored as text.
    Utils().SetJsonData(R"({"isUpdate": true, "appUrl": "http://apps.test/new.apk",
                            "vers": [{"size": "0", "url": "no-slash.zip", "ver": "007"}]})");
    EXPECT_TRUE(Utils().IsUpdate());
    ASSERT_EQ(Utils().Vers().size(), 1u);
    EXPECT_EQ(Utils().Vers()[0].fileName, "no-slash.zip");
    EXPECT_EQ(Utils().Vers()[0].ver, "007");
    EXPECT_EQ(Utils().TolFileSize(), 0.0f);
}

// Parsing the same answer twice must not append to the old list: that would give 4 archives and a
// total of 9.0 instead of 2 and 4.5.
TEST_F(UpdateUtilsTest, ARetryParsesIntoEmptyLists) {
    Utils().SetJsonData(kTwoArchives);
    Utils().SetJsonData(kTwoArchives);
    EXPECT_EQ(Utils().Vers().size(), 2u);
    EXPECT_EQ(Utils().TolFileSize(), 4.5f);
    // Absent keys are no error. They read as empty values rather than keeping those of the
    // previous answer.
    Utils().SetJsonData(R"({"isUpdate": false})");
    ExpectEmpty();
}

// Each malformed answer must raise a FormatError whose text names the problem, and must wipe what
// an earlier good answer had stored.
TEST_F(UpdateUtilsTest, BadAnswersFailAndHoldNothing) {
    struct Case {
        const char* json;
        const char* message;  // part of the error text
    };
    // Sizes and versions must be JSON strings holding plain decimal digits, so a number, a blank,
    // a plus sign and an exponent are refused. The twenty-digit size exceeds what 64 bits can hold
    // and is reported like text that is not a number, whereas "-5" parses and then fails the range
    // check.
    const Case cases[] = {
        {"", "not JSON"},
        {"<html>502 Bad Gateway</html>", "not JSON"},
        {R"({"isUpdate": false} trailing)", "not JSON"},
        {R"([{"isUpdate": false}])", "must be a JSON object, not array"},
        {R"("text")", "must be a JSON object"},
        {R"({"isUpdate": "false"})", "\"isUpdate\" must be a boolean, not string"},
        {R"({"isUpdate": 0})", "\"isUpdate\" must be a boolean"},
        {R"({"appUrl": null})", "\"appUrl\" must be a string, not null"},
        {R"({"vers": {}})", "\"vers\" must be an array, not object"},
        {R"({"vers": [5]})", "vers[0] must be an object"},
        {R"({"vers": [{"size": 1024, "url": "u/a.zip", "ver": "1"}]})",
         "\"vers[0].size\" must be a string, not number"},
        {R"({"vers": [{"size": "12a", "url": "u/a.zip", "ver": "1"}]})", "not a decimal integer"},
        {R"({"vers": [{"size": " 12", "url": "u/a.zip", "ver": "1"}]})", "not a decimal integer"},
        {R"({"vers": [{"size": "+12", "url": "u/a.zip", "ver": "1"}]})", "not a decimal integer"},
        {R"({"vers": [{"size": "1e3", "url": "u/a.zip", "ver": "1"}]})", "not a decimal integer"},
        {R"({"vers": [{"size": "", "url": "u/a.zip", "ver": "1"}]})", "not a decimal integer"},
        {R"({"vers": [{"size": "99999999999999999999", "url": "u/a.zip", "ver": "1"}]})",
         "not a decimal integer"},
        {R"({"vers": [{"size": "-5", "url": "u/a.zip", "ver": "1"}]})", "must not be negative"},
        {R"({"vers": [{"size": "5", "url": "u/a.zip", "ver": "1.2"}]})",
         "\"vers[0].ver\" is not a decimal integer"},
        {R"({"vers": [{"size": "5", "url": "u/a.zip", "ver": 3}]})", "must be a string"},
        {R"({"vers": [{"size": "5", "url": "u/a.zip", "ver": "-3"}]})", "must not be negative"},
        {R"({"vers": [{"size": "5", "url": 7, "ver": "1"}]})", "\"vers[0].url\" must be a string"},
        {R"({"vers": [{"size": "5", "ver": "1"}]})", "needs \"size\", \"url\" and \"ver\""},
        {R"({"vers": [{"size": "5", "url": "u/a.zip", "ver": "1", "sha256": 1}]})",
         "\"vers[0].sha256\" must be a string"},
        {R"({"vers": [{"size": "5", "url": "u/a.zip", "ver": "1"},
                      {"size": "5", "url": "u/b.zip", "ver": "2", "sig": []}]})",
         "\"vers[1].sig\" must be a string"},
        {R"({"gameIp": 30111})", "\"gameIp\" must be a string"},
        {R"({"gameIp": "10.1.1.1"})", "must be address:port"},
        {R"({"gameIp": "10.1.1.1:port"})", "not a decimal integer"},
        {R"({"gameIp": "10.1.1.1:70000"})", "port out of range"},
        // The address must not be applied when a later key fails.
        {R"({"gameIp": "10.9.9.9:1234", "vers": "none"})", "\"vers\" must be an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Stores a good answer first, so that ExpectEmpty proves the failed parse cleared it and
        // not merely that nothing was ever stored.
        Utils().SetJsonData(kTwoArchives);
        try {
            Utils().SetJsonData(c.json);
            // ADD_FAILURE records the failure without leaving the loop, so the state checks and
            // the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        ExpectEmpty();
        // The loop does not reset DefaultPackConfig, so an address that slipped through in one
        // case would show up here.
        EXPECT_EQ(DefaultPackConfig::getIns().GetTcpIp(), "");
        EXPECT_EQ(DefaultPackConfig::getIns().GetTcpPort(), 0);
    }
}

// Covers both states of the pack's permission: first the answer's address is split at the colon
// and takes precedence over the one in settings.txt, then it is ignored.
TEST_F(UpdateUtilsTest, GameServerAddressOnlyWhenThePackAllowsIt) {
    Utils().SetJsonData(R"({"gameIp": "10.1.2.3:30222", "vers": []})");
    EXPECT_EQ(DefaultPackConfig::getIns().GetTcpIp(), "10.1.2.3");
    EXPECT_EQ(DefaultPackConfig::getIns().GetTcpPort(), 30222);
    EXPECT_EQ(DefaultPackConfig::getIns().TCPIP(), "10.1.2.3");

    m_data.Write("framework/diyInfo.txt", "IP_SERVER=true\n");  // anything but "TRUE" forbids it
    // The running instance has the earlier permission and the applied address. Dropping it makes
    // the next getIns() start from the file just written.
    DefaultPackConfig::ResetInstance();
    // ASSERT stops the test here, because the checks below mean nothing if the address is still
    // permitted.
    ASSERT_FALSE(DefaultPackConfig::getIns().IPSERVER());
    Utils().SetJsonData(R"({"gameIp": "10.1.2.3:30222", "isUpdate": false})");
    EXPECT_EQ(DefaultPackConfig::getIns().GetTcpIp(), "");
    EXPECT_EQ(DefaultPackConfig::getIns().GetTcpPort(), 0);
    EXPECT_EQ(DefaultPackConfig::getIns().TCPIP(), "10.0.0.5");
    // Ignored means not even read: a malformed address fails only where it would be applied.
    Utils().SetJsonData(R"({"gameIp": "no port"})");
    EXPECT_EQ(DefaultPackConfig::getIns().GetTcpIp(), "");
}

// With m_downObb set, only obbSize and obbPath count. They produce a single list entry with "obb"
// as its version, and the ordinary keys in the same answer, valid as they are, have no effect.
TEST_F(UpdateUtilsTest, ExpansionFileModeReadsOnlyItsKeys) {
    GameManager::m_downObb = true;
    Utils().SetJsonData(R"({"isUpdate": true, "appUrl": "http://apps.test/x.apk",
                            "vers": [{"size": "1", "url": "u/a.zip", "ver": "1"}],
                            "gameIp": "10.1.2.3:1",
                            "obbSize": 1572864, "obbPath": "http://res.test/obb/main.7.obb"})");
    EXPECT_FALSE(Utils().IsUpdate());
    EXPECT_EQ(Utils().AppUrl(), "");
    ASSERT_EQ(Utils().Vers().size(), 1u);
    // Refers into the list that the next SetJsonData replaces, so it is not used after that call.
    const verSt& obb = Utils().Vers()[0];
    EXPECT_EQ(obb.url, "http://res.test/obb/main.7.obb");
    EXPECT_EQ(obb.ver, "obb");
    EXPECT_EQ(obb.fileName, "main.7.obb");
    EXPECT_EQ(obb.fileSize, 1.5f);
    EXPECT_EQ(Utils().TolFileSize(), 1.5f);
    EXPECT_EQ(DefaultPackConfig::getIns().GetTcpIp(), "");

    // obbSize is optional and counts as 0 when absent; obbPath is required, as the first bad case
    // shows.
    Utils().SetJsonData(R"({"obbPath": "http://res.test/obb/main.obb"})");
    ASSERT_EQ(Utils().Vers().size(), 1u);
    EXPECT_EQ(Utils().Vers()[0].fileSize, 0.0f);

    struct Case {
        const char* json;
        const char* message;
    };
    // Unlike the size of an archive, obbSize must be a JSON integer, so here the string is the
    // error. A fraction such as 10.5 fails too, and the message calls its type "number".
    const Case bad[] = {
        {R"({"obbSize": 10, "vers": []})", "needs \"obbPath\""},
        {R"({"obbSize": "10", "obbPath": "p/a.obb"})",
         "\"obbSize\" must be an integer, not string"},
        {R"({"obbSize": 10.5, "obbPath": "p/a.obb"})",
         "\"obbSize\" must be an integer, not number"},
        {R"({"obbSize": -1, "obbPath": "p/a.obb"})", "\"obbSize\" must not be negative"},
        {R"({"obbSize": 10, "obbPath": false})", "\"obbPath\" must be a string"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.json);
        // Leaves one entry in the list, which the failing parse must then remove.
        Utils().SetJsonData(R"({"obbPath": "http://res.test/obb/main.obb"})");
        try {
            Utils().SetJsonData(c.json);
            ADD_FAILURE() << "no error";
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        ExpectEmpty();
    }
}

// MegabytesOf needs neither the engine nor any singleton, hence no fixture. Rounding works on
// tenths: 0.25 MiB is 2.5 tenths and goes to the even 2, while 0.75 MiB is 7.5 tenths and goes to
// the even 8.
TEST(UpdateUtilsMegabytes, RoundsTheFloatToTheNearestTenthTiesToEven) {
    struct Case {
        double bytes;
        float megabytes;
    };
    // A tenth is 104857.6 bytes, so both neighbours round to 0.1. The boundary at 0.35 MiB is
    // 367001.6 bytes, so 367001 gives 0.3 and 367002 gives 0.4. The last case, 5 GiB, is a byte
    // count too large for 32 bits.
    const Case cases[] = {
        {0, 0.0f},
        {1023, 0.0f},
        {1.5 * kMiB, 1.5f},
        {3 * kMiB, 3.0f},
        // Exact ties in single precision go to the even tenth.
        {0.25 * kMiB, 0.2f},
        {0.75 * kMiB, 0.8f},
        {1.25 * kMiB, 1.2f},
        {2.75 * kMiB, 2.8f},
        // Decimal ties are no ties: the float nearest 0.35 MiB lies below it, the one nearest
        // 0.05 MiB above it.
        {0.35 * kMiB, 0.3f},
        {0.05 * kMiB, 0.1f},
        // One byte either side of a tenth.
        {104857, 0.1f},
        {104858, 0.1f},
        {367001, 0.3f},
        {367002, 0.4f},
        {5.0 * 1024 * kMiB, 5120.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(UpdateUtils::MegabytesOf(c.bytes), c.megabytes);
    }
}

}  // namespace
