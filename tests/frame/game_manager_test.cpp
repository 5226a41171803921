/*
 * Runs the application's whole start-up against a local server: the version check, the extraction
 * of the packaged files, the download and unpacking of updates, and the start of the scripts. A
 * test prepares a package, sets the server's answer, calls Boot() and runs frames until a message
 * or the started scripts show the outcome. It then judges the messages, the stored version and the
 * files in the data folder. Retries call ReloadWebConfig() without a new Boot(), so they work on
 * the state the failed attempt left.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <filesystem>
#include <string>

#include "engine/core/debug.h"
#include "engine/platform/desktop_phone.h"
#include "engine/ui/selectable.h"
#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/loading_manager.h"
#include "frame/manager_name.h"
#include "tests/frame/start_up_fixture.h"
#include "tools/devserver/web_server.h"
#include "tools/pack/packer.h"
#include "util/util.h"

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using tessel_test::StartUpTest;

// Looked up anew on each call, because a test may boot several times. The result can be null in
// the first frames, which the Android extraction test allows for.
Tessel::GameManager* Driver() {
    return Tessel::AppFacade::Instance().GetManager<Tessel::GameManager>(Tessel::ManagerName::Game);
}

// Every file of the data folder's file list holds the content its MD5 names.
void ExpectDataMatchesFileList() {
    const std::string data = Tessel::Util::DataPath();
    const std::string list = Tessel::Util::GetFileText(data + "files.txt");
    size_t start = 0;
    int files = 0;
    while (start < list.size()) {
        const size_t end = list.find('\n', start);
        const std::string line = list.substr(start, end - start);
        start = end + 1;
        // The bar splits a line into path and digest: "lua/a.lua|0123" names the file lua/a.lua
        // and the MD5 0123.
        const size_t bar = line.find('|');
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(bar, std::string::npos) << line;
        EXPECT_EQ(Tessel::Util::md5file(data + line.substr(0, bar)), line.substr(bar + 1)) << line;
        ++files;
    }
    // An empty list would pass the loop without a single comparison.
    EXPECT_GT(files, 0);
}

TEST_F(StartUpTest, AFreshInstallChecksThenExtractsThenStartsTheScripts) {
    PackPackage(12);
    Boot();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));

    EXPECT_EQ(m_checks, 1);
    EXPECT_NE(m_lastQuery.find("version=1.0.0;"), std::string::npos) << m_lastQuery;
    // No version is stored yet, so the check reports the package's own 12.
    EXPECT_NE(m_lastQuery.find("res=12;"), std::string::npos) << m_lastQuery;
    EXPECT_NE(m_lastQuery.find("unionid=1001;"), std::string::npos) << m_lastQuery;
    EXPECT_EQ(StoredVersion(), "12");
    ExpectDataMatchesFileList();
    EXPECT_EQ(RoadValue("init"), "package");
    EXPECT_EQ(RoadValue("adv"), "1");
    EXPECT_EQ(RoadValue("network"), "started");
    // The override file was read first and then went with the old data folder.
    EXPECT_FALSE(fs::exists(Tessel::Util::DataPath() + "diyInfo.txt"));
    const auto bars = Messages("UpdateBar");
    ASSERT_FALSE(bars.empty());
    // Only the start is compared: the first bar counts file 1, and the total depends on the
    // package.
    EXPECT_EQ(bars.front().substr(0, 3), "[1,");
    EXPECT_FALSE(Saw("UpdateUpdateFail"));
}

// The packaged files are extracted when the stored version is below the package's 12 or is no
// number. So 15 and 12 leave the data folder alone, while 9 and "garbage" replace it.
TEST_F(StartUpTest, ExtractionDependsOnTheStoredVersion) {
    struct Case {
        const char* stored;
        bool extracts;
    };
    InstallFresh();
    for (const Case& c :
         {Case{"15", false}, Case{"12", false}, Case{"9", true}, Case{"garbage", true}}) {
        SCOPED_TRACE(c.stored);
        m_data.Write("framework/version.txt", std::string(c.stored) + "\n");
        // The marker belongs to no package, so it survives only if the data folder is not cleared
        // for an extraction.
        m_data.Write("framework/marker.txt", "left by an earlier install");
        Boot();
        ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
        EXPECT_EQ(fs::exists(Tessel::Util::DataPath() + "marker.txt"), !c.extracts);
        // A newer stored version stays as it is: 15 is not lowered to the package's 12.
        EXPECT_EQ(StoredVersion(), c.extracts ? "12" : c.stored);
    }
}

TEST_F(StartUpTest, AFailedCheckShowsTheFailureAndItsRetryStartsAFreshCheck) {
    PackPackage(12);
    AnswerStatus(500);
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail"); }));
    EXPECT_FALSE(ScriptsStarted());
    // The message ends in a space because the name of the failed file would follow it; a failed
    // check has no file to name.
    EXPECT_EQ(Messages("UpdateMessage").back(), "更新失败 ");
    auto* loading = Tessel::AppFacade::Instance().GetManager<Tessel::LoadingManager>(
        Tessel::ManagerName::LoadingManager);
    ASSERT_NE(loading, nullptr);
    const auto shown = loading->ReadDisplay();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->dialogShown);
    EXPECT_EQ(shown->title, "提示");
    EXPECT_EQ(shown->body, "更新失败");

    // The dialog's retry is the driver's fresh check.
    Answer("not json");
    // Confirming closes the dialog and sends the second check, whose answer is not JSON, so a
    // second failure message follows.
    loading->ConfirmButton()->onClick.Invoke();
    EXPECT_FALSE(loading->ReadDisplay()->dialogShown);
    ASSERT_TRUE(RunUntil([&] { return Messages("UpdateUpdateFail").size() == 2; }));

    Answer(VersAnswer({}));
    Driver()->ReloadWebConfig();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
    // One check for the error status, one for the answer that was not JSON and one for the good
    // answer.
    EXPECT_EQ(m_checks, 3);
}

TEST_F(StartUpTest, AnAnswerWithinSixSecondsIsTaken) {
    InstallFresh();

    // Answered within the six seconds: taken.
    Boot(engine::RuntimePlatform::LinuxPlayer,
         engine::NetworkReachability::ReachableViaLocalAreaNetwork, "/slow/");
    // The server holds back answers below "/slow/" until Release(). Five seconds plus at most 0.9
    // below stay just under the limit of six.
    RunFor(5.0);
    EXPECT_FALSE(Saw("UpdateUpdateFail"));
    m_server.Release();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }, 0.9));
    // Runs past the six-second mark: the timer of a check that was answered must not report a
    // failure afterwards.
    RunFor(2);
    EXPECT_FALSE(Saw("UpdateUpdateFail"));
}

TEST_F(StartUpTest, ALateAnswerLeavesTheTimeOutsFailureInPlace) {
    InstallFresh();
    Boot(engine::RuntimePlatform::LinuxPlayer,
         engine::NetworkReachability::ReachableViaLocalAreaNetwork, "/slow/");
    // 5.9 seconds end just before the limit, and the 0.2 that follow reach 6.1, just after it.
    RunFor(5.9);
    EXPECT_FALSE(Saw("UpdateUpdateFail"));
    RunFor(0.2);
    EXPECT_EQ(Messages("UpdateUpdateFail").size(), 1u);
    // The answer now arrives for a check already given up: it may neither start the scripts nor
    // report a second failure.
    m_server.Release();
    RunFor(2);
    EXPECT_EQ(Messages("UpdateUpdateFail").size(), 1u);
    EXPECT_FALSE(ScriptsStarted());
}

TEST_F(StartUpTest, ARetryIsDecidedByItsOwnTimeOutOnly) {
    InstallFresh();
    AnswerStatus(500);
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail"); }, 1));
    // Puts time between the two timers: the first attempt began up to two seconds before the
    // retry.
    RunFor(1);
    // The retry gets no answer at all, so only its own timer can end it.
    m_stallChecks = true;
    Driver()->ReloadWebConfig();
    // The first attempt's timer runs out at about six seconds: it no longer decides anything.
    RunFor(5.5);
    EXPECT_EQ(Messages("UpdateUpdateFail").size(), 1u);
    // The retry has now waited 6.5 seconds, past its own limit of six, and the second failure is
    // due.
    RunFor(1);
    EXPECT_EQ(Messages("UpdateUpdateFail").size(), 2u);
    m_server.Release();
}

TEST_F(StartUpTest, APackageDemandShowsOnlyThePackageDialog) {
    PackPackage(12);
    // The answer holds both a pending update and a demand for a new package; the demand has to
    // win.
    Answer(VersAnswer({R"({"size":"1024","url":"http://127.0.0.1/res/a.zip","ver":"13"})"}, true));
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateApkDownload"); }));
    // Another second of frames gives an extraction or download started by mistake the time to show
    // itself.
    RunFor(1);
    EXPECT_EQ(Messages("UpdateApkDownload").front(), "http://127.0.0.1/new.apk");
    EXPECT_FALSE(Saw("UpdateBar"));
    EXPECT_FALSE(ScriptsStarted());
}

TEST_F(StartUpTest, PendingUpdatesAskTheNetworkFirst) {
    const std::string entries =
        R"({"size":"1572864","url":"http://127.0.0.1/res/a.zip","ver":"13"})";
    PackPackage(12);
    Answer(VersAnswer(
        {entries, R"({"size":"3145728","url":"http://127.0.0.1/res/b.zip","ver":"14"})"}));
    // The stored version equals the package's, so nothing is extracted and both 13 and 14 are
    // pending.
    m_data.Write("framework/version.txt", "12\n");
    Boot(engine::RuntimePlatform::LinuxPlayer,
         engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateNoWiFi"); }));
    // The sizes are added up and shown in megabytes: 1572864 + 3145728 = 4718592 bytes, divided by
    // 1048576 gives 4.5.
    EXPECT_EQ(Messages("UpdateNoWiFi").front(), "4.5");

    Boot(engine::RuntimePlatform::LinuxPlayer, engine::NetworkReachability::NotReachable);
    m_data.Write("framework/version.txt", "12\n");
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateNoNet"); }));
    EXPECT_FALSE(ScriptsStarted());
}

TEST_F(StartUpTest, AHotUpdateDownloadsUnpacksAndStoresTheLastVersion) {
    PackPackage(12);
    // The entry PackUpdate returns goes into the server's answer. The text "thirteen" comes back
    // through the updated scripts, which shows that the new files are the ones that run.
    const std::string first = PackUpdate(13, "thirteen");
    Answer(VersAnswer({first}));
    Boot();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
    EXPECT_EQ(RoadValue("init"), "thirteen");
    EXPECT_EQ(StoredVersion(), "13");
    ExpectDataMatchesFileList();
    EXPECT_FALSE(Messages("UpdateBarDownload").empty());
    // The download is kept under "hotfix.edo_" plus the last part of its URL and is deleted once
    // unpacked.
    EXPECT_FALSE(fs::exists(Tessel::Util::DataPath() + "hotfix.edo_res_13.zip"));
}

TEST_F(StartUpTest, AMissingSecondArchiveFailsWithItsPathAndUnpacksNothing) {
    PackPackage(12);
    const std::string first = PackUpdate(13, "thirteen");
    // The second entry points to a file the server does not have, so the first download succeeds
    // and the second fails.
    Answer(VersAnswer({first, R"({"size":"100","url":")" + m_server.Url("/res/missing.zip") +
                                  R"(","ver":"14"})"}));
    m_data.Write("framework/version.txt", "12\n");
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail"); }));
    EXPECT_EQ(Messages("UpdateUpdateFail").front(),
              "更新失败 " + Tessel::Util::DataPath() + "hotfix.edo_missing.zip");
    // The archives are unpacked only when all of them have arrived, so 13 is not stored although
    // its archive is there.
    EXPECT_EQ(StoredVersion(), "12");
    // The first archive arrived but nothing of it reached the data folder.
    EXPECT_TRUE(fs::exists(Tessel::Util::DataPath() + "hotfix.edo_res_13.zip"));
    EXPECT_FALSE(ScriptsStarted());
}

TEST_F(StartUpTest, ATamperedArchiveIsRefusedByItsHash) {
    PackPackage(12);
    std::string entry = PackUpdate(13, "thirteen");
    {
        // Opened for reading and writing, because opening for writing alone would empty the file.
        // The one byte changed at offset 40 keeps the length, and the entry's hash was made before
        // the change.
        std::fstream archive(m_work.File("archives/res_13.zip"),
                             std::ios::in | std::ios::out | std::ios::binary);
        archive.seekp(40);
        archive.put('\x5a');
    }
    Answer(VersAnswer({entry}));
    m_data.Write("framework/version.txt", "12\n");
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail"); }));
    EXPECT_EQ(StoredVersion(), "12");
    EXPECT_FALSE(ScriptsStarted());
    // The refused archive is removed, so a later attempt cannot pick it up.
    EXPECT_FALSE(fs::exists(Tessel::Util::DataPath() + "hotfix.edo_res_13.zip"));
}

}  // namespace

namespace {

using tessel_test::TempDir;

// A PEM Ed25519 private key in `folder`, as `openssl genpkey -algorithm ed25519` writes it.
std::string WriteSigningKey(const tessel_test::TempDir& folder) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    const std::string path = folder.File("update_key.pem");
    FILE* out = std::fopen(path.c_str(), "w");
    // No cipher is given, so the key is written unencrypted and can be read without a passphrase.
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    EVP_PKEY_free(key);
    return path;
}

// Cuts one member out of an entry's JSON text together with one comma, so that the rest stays
// valid. Taking "sig" out of {"ver":"13","sig":"ab"} removes the comma before it and leaves
// {"ver":"13"}; for a member further forward, the comma after it goes. An entry without the key
// comes back unchanged.
std::string WithoutKey(std::string entry, const std::string& key) {
    const size_t at = entry.find("\"" + key + "\"");
    if (at == std::string::npos) {
        return entry;
    }
    // From the inside out: the colon after the key, the quote that opens the value, the quote that
    // closes it. The value must therefore be a string without escaped quotes.
    const size_t valueEnd = entry.find('"', entry.find('"', entry.find(':', at) + 1) + 1);
    size_t end = valueEnd + 1;
    size_t start = at;
    if (entry[end] == ',') {
        ++end;
    } else if (entry.rfind(',', start) != std::string::npos) {
        start = entry.rfind(',', start);
    }
    return entry.erase(start, end - start);
}

TEST_F(StartUpTest, WithASigningKeyOnlyArchivesSignedByItAreInstalled) {
    TempDir keys;
    const std::string privateKey = WriteSigningKey(keys);
    // Has to be set before InstallFresh(), so that the installed application already knows the
    // public key.
    m_extraSettings = "update_signing_key=" + Tessel::pack::SigningPublicKey(privateKey) + "\n";
    InstallFresh();
    TempDir otherKeys;
    struct Case {
        const char* name;
        std::string entry;
        bool installs;
    };
    const std::string signedEntry = PackUpdate(13, "signed", privateKey);
    // The case that installs comes last: it stores 13, after which an update to 13 would no longer
    // be pending.
    const std::vector<Case> cases = {
        {"unsigned", WithoutKey(signedEntry, "sig"), false},
        {"signed by another key", PackUpdate(13, "forged", WriteSigningKey(otherKeys)), false},
        {"signed", PackUpdate(13, "signed", privateKey), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(VersAnswer({c.entry}));
        Boot();
        ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail") || ScriptsStarted(); }));
        EXPECT_EQ(ScriptsStarted(), c.installs);
        EXPECT_EQ(StoredVersion(), c.installs ? "13" : "12");
    }
}

TEST_F(StartUpTest, ADamagedArchiveIsAFailedUpdateAndTheRetryDownloadsItAgain) {
    InstallFresh();
    // Without the hash the damage is not noticed on arrival, only when the archive is unpacked.
    const std::string entry = WithoutKey(PackUpdate(13, "thirteen"), "sha256");
    const std::string archive = m_work.File("archives/res_13.zip");
    const std::string good = Tessel::Util::GetFileText(archive);
    // The same length as the real archive, so the size gives nothing away, but the content is no
    // zip file.
    m_work.Write("archives/res_13.zip", std::string(good.size(), 'x'));
    Answer(VersAnswer({entry}));
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail"); }));
    EXPECT_EQ(Messages("UpdateUpdateFail").front(),
              "更新失败 " + Tessel::Util::DataPath() + "hotfix.edo_res_13.zip");
    EXPECT_EQ(StoredVersion(), "12");

    // The good archive is back on the server. The retry succeeds only if it fetches it again
    // instead of using the damaged copy.
    m_work.Write("archives/res_13.zip", good);
    Driver()->ReloadWebConfig();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
    EXPECT_EQ(RoadValue("init"), "thirteen");
    EXPECT_EQ(StoredVersion(), "13");
    ExpectDataMatchesFileList();
}

TEST_F(StartUpTest, FileListLinesThatLeaveTheDataFolderAreNotCopied) {
    PackPackage(12);
    const std::string list = m_package.Read("StreamingAssets/files.txt");
    // Three ways out of the folder: straight up, an absolute path, and up again after first going
    // down, since lua/../../x comes to ../x.
    m_package.Write("StreamingAssets/files.txt",
                    list + "../escaped.txt|0\n/etc/passwd|0\nlua/../../x|0\n");
    // The source of the first added line really exists, so a copy that followed the line would
    // succeed and be noticed.
    m_package.Write("escaped.txt", "outside");
    Boot();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
    EXPECT_FALSE(fs::exists(m_data.File("escaped.txt")));
    EXPECT_FALSE(fs::exists(m_data.File("x")));
    // The added lines do not fail the extraction: the other files are copied and the version is
    // stored.
    EXPECT_EQ(StoredVersion(), "12");
}

TEST_F(StartUpTest, AMissingPackagedFileIsAFailedUpdateNotAHang) {
    PackPackage(12);
    const std::string list = m_package.Read("StreamingAssets/files.txt");
    // The list names a file that the package does not hold, so its copy cannot succeed.
    m_package.Write("StreamingAssets/files.txt", list + "gone.bin|0\n");
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail"); }));
    EXPECT_EQ(Messages("UpdateUpdateFail").front(),
              "更新失败 " + Tessel::Util::DataPath() + "gone.bin");
    // The version is stored only after a complete extraction, so the next start will extract
    // again.
    EXPECT_EQ(StoredVersion(), "");
    EXPECT_FALSE(ScriptsStarted());
}

TEST_F(StartUpTest, AndroidExtractsThroughTheBridgeWithAtMostTenCopiesOutstanding) {
    PackPackage(12, 40);
    // 9 is below the package's 12, which forces the extraction.
    m_data.Write("framework/version.txt", "9\n");
    Boot(engine::RuntimePlatform::Android);
    int mostOutstanding = 0;
    ASSERT_TRUE(RunUntil([&] {
        if (Tessel::GameManager* driver = Driver()) {
            // Copies asked for minus copies finished are those under way. The condition runs again
            // and again while waiting, so the highest value it sees is kept.
            mostOutstanding =
                std::max(mostOutstanding, driver->m_curReadFileNum - driver->m_curWriteFileNum);
        }
        return ScriptsStarted();
    }));
    EXPECT_LE(mostOutstanding, 10);
    // More than one at a time shows that the copies overlap; one after the other would also
    // satisfy the limit of ten.
    EXPECT_GT(mostOutstanding, 1);
    EXPECT_EQ(Driver()->m_curWriteFileNum, Driver()->m_extractFileNum);
    EXPECT_EQ(StoredVersion(), "12");
    ExpectDataMatchesFileList();
    const auto calls = engine::DesktopPhone::Current()->CallNames();
    // The bridge gets one copy call for each extracted file, between a single opening and a single
    // closing call.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CopyAssetRes"), Driver()->m_extractFileNum);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "initFileExt"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "closeFileExt"), 1);
    // The bar routine ends once all but the last copy are in and reports the count it saw
    // then: the last copy may or may not have landed by that frame.
    const auto bars = Messages("UpdateBar");
    const int total = Driver()->m_extractFileNum;
    auto bar = [total](int done) {
        return "[" + std::to_string(done) + ", " + std::to_string(total) + "]";
    };
    EXPECT_TRUE(bars.back() == bar(total) || bars.back() == bar(total - 1)) << bars.back();
}

TEST_F(StartUpTest, AndroidNeedsThreeTimesTheUpdatesInFreeSpace) {
    struct Case {
        int freeMb;
        bool enough;
    };
    // Two archives announced: 1.5 MB and 1.5 MB, so 9 MB are needed.
    const std::string entries = R"({"size":"1572864","url":"http://127.0.0.1:1/a.zip","ver":"13"},)"
                                R"({"size":"1572864","url":"http://127.0.0.1:1/b.zip","ver":"14"})";
    // The two values lie on either side of the limit: 3 * (1.5 + 1.5) = 9, so 8 is too little and
    // exactly 9 is enough. With enough space the run still ends in a failure, since the archive
    // URLs point to port 1, where no server of this test listens.
    for (const Case& c : {Case{8, false}, Case{9, true}}) {
        SCOPED_TRACE(c.freeMb);
        PackPackage(12);
        Answer("{\"vers\":[" + entries + "]}");
        m_data.Write("framework/marker.txt", "kept when space is short");
        m_data.Write("desktop-phone/settings.json",
                     "{\"answers\":{\"getSDCardFreeSpace\":" + std::to_string(c.freeMb) + "}}");
        // The phone is reset after its settings file is written, so that it answers with this
        // round's free space.
        engine::DesktopPhone::Reset();
        Boot(engine::RuntimePlatform::Android);
        ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail") || Saw("ApaceNotEnough"); }));
        EXPECT_EQ(Saw("ApaceNotEnough"), !c.enough);
        // The space is checked before the old data folder is cleared: a player short of space
        // keeps the files already there.
        EXPECT_EQ(fs::exists(Tessel::Util::DataPath() + "marker.txt"), !c.enough);
    }
}

TEST_F(StartUpTest, ExpansionFileModeDownloadsTheFileAndAsksForARestart) {
    InstallFresh();
    const std::string bytes(300000, 'o');
    m_work.Write("archives/main.obb", bytes);
    Answer(R"({"obbSize":300000,"obbPath":")" + m_server.Url("/res/main.obb") +
           R"(","vers":[{"size":"1","url":"x/y.zip","ver":"99"}]})");
    // Both fields are static and have to be set before the reload, which then fetches this file
    // instead of handling updates.
    Tessel::GameManager::m_downObb = true;
    Tessel::GameManager::m_ObbPath = m_data.File("obb/main.obb");
    // InstallFresh() has already run a start-up; its messages must not be taken for those of this
    // run.
    ForgetMessages();
    Driver()->ReloadWebConfig();
    ASSERT_TRUE(RunUntil([&] { return Saw("AppRestart"); }));
    EXPECT_EQ(Tessel::Util::GetFileText(m_data.File("obb/main.obb")), bytes);
    EXPECT_FALSE(Tessel::GameManager::m_downObb);
    EXPECT_EQ(Tessel::GameManager::m_ObbPath, "");
    // The answer also lists a version 99, which is left alone in this mode.
    EXPECT_EQ(StoredVersion(), "12");
    const auto& calls = engine::DesktopPhone::Current()->Calls();
    std::vector<std::string> exInterface;
    for (const auto& call : calls) {
        if (call.method == "ExInterface") {
            exInterface.push_back(call.args.at(0));
        }
    }
    EXPECT_EQ(exInterface, (std::vector<std::string>{"UpdateGame#204#1", "UpdateGame#211#1"}));
    // The total is 300000 bytes, which comes to 0.3 when rounded to one decimal.
    EXPECT_EQ(Messages("UpdateBar").front(), "[0, 0.3]");
}

TEST_F(StartUpTest, APauseBeforeTheScriptsRunCallsNothing) {
    PackPackage(12);
    Boot();
    RunFor(0.1);
    // The pause must arrive before the scripts run, or the test would prove nothing.
    ASSERT_FALSE(ScriptsStarted());
    GetEngine().NotifyApplicationPause(true);
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
    // The early pause is dropped, not kept and delivered once the scripts are up.
    EXPECT_EQ(RoadValue("pause"), "");
    GetEngine().NotifyApplicationPause(true);
    EXPECT_EQ(RoadValue("pause"), "true");
}

}  // namespace

namespace {

TEST_F(StartUpTest, AnInterruptedArchiveContinuesWhereItStoppedOnTheRetry) {
    InstallFresh();
    devserver::WebServerOptions options;
    // Port 0 lets the system choose a free port, so the address has to be asked from the running
    // server afterwards.
    options.webPort = 0;
    options.reportPort = 0;
    options.archiveFolder = m_work.File("archives");
    options.log = [](const std::string&) {};
    devserver::WebServer web(options);
    nlohmann::json entry = nlohmann::json::parse(PackUpdate(13, "thirteen"));
    // Only the address changes; size and hash still describe the packed archive.
    entry["url"] = web.WebUrl("/res/res_13.zip");
    const uint64_t size = std::stoull(entry["size"].get<std::string>());
    const uint64_t cut = size / 2;
    // The server breaks off after half of the bytes, which leaves a partial download for the retry
    // to build on.
    web.SetArchiveFaults("res_13.zip", {.cutAfter = cut});
    Answer(VersAnswer({entry.dump()}));
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Saw("UpdateUpdateFail"); }));
    EXPECT_EQ(StoredVersion(), "12");

    web.ClearArchiveFaults();
    Driver()->ReloadWebConfig();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
    EXPECT_EQ(RoadValue("init"), "thirteen");
    EXPECT_EQ(StoredVersion(), "13");
    ExpectDataMatchesFileList();
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, "");
    // The retry asks only for what is missing: if the archive had 1001 bytes, the cut would be 500
    // and the range "bytes=500-".
    EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(cut) + "-");
    // If-Range makes the server send the rest only if the file is still the same; otherwise it
    // would send the whole file. The status 206 shows that only the rest was sent.
    EXPECT_NE(requests[1].ifRange, "");
    EXPECT_EQ(requests[1].status, 206);
}

}  // namespace

namespace {

TEST_F(StartUpTest, TheDownloadBarCountsBothArchivesToTheirAnnouncedTotal) {
    InstallFresh();
    // The sizes are 1536 * 1024 = 1572864 and 3072 * 1024 = 3145728 bytes, or 1.5 and 3 MB, which
    // gives the total of 4.5 in the bar.
    const std::string first = PackUpdate(13, "thirteen", {}, {}, 1536 * 1024);
    const std::string second = PackUpdate(14, "fourteen", {}, BuildFolder(13), 3072 * 1024);
    Answer(VersAnswer({first, second}));
    Boot();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
    EXPECT_EQ(RoadValue("init"), "fourteen");
    EXPECT_EQ(StoredVersion(), "14");
    ExpectDataMatchesFileList();
    const auto bars = Messages("UpdateBarDownload");
    ASSERT_GE(bars.size(), 2u);
    EXPECT_EQ(bars.front(), "[0, 4.5]");
    // The bar carries on from the first archive to the second and has to finish exactly on the
    // announced total.
    EXPECT_EQ(bars.back(), "[4.5, 4.5]");
}

TEST_F(StartUpTest, AnArchiveSentWithoutALengthCompletesWhenItsTransferEnds) {
    InstallFresh();
    devserver::WebServerOptions options;
    options.webPort = 0;
    options.reportPort = 0;
    options.archiveFolder = m_work.File("archives");
    options.log = [](const std::string&) {};
    // "*" applies the switch to every archive. A chunked response carries no Content-Length, so
    // the client learns that the file is complete only from the end of the transfer.
    options.switches.archives["*"].chunked = true;
    devserver::WebServer web(options);
    nlohmann::json entry = nlohmann::json::parse(PackUpdate(13, "thirteen"));
    entry["url"] = web.WebUrl("/res/res_13.zip");
    Answer(VersAnswer({entry.dump()}));
    Boot();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
    EXPECT_EQ(RoadValue("init"), "thirteen");
    EXPECT_EQ(StoredVersion(), "13");
}

}  // namespace
