/*
 * Runs the road from the version check to the running scripts. Init() starts LoadWebConfig(),
 * whose answer leads to a message about a new application package, to the expansion download or to
 * CheckExtractResource(); from there extraction and archive updates, where needed, end in
 * OnResourceInited() and OnInitialize(). The long steps are coroutines that leave slow work to
 * other threads and poll for results. m_attempt and m_breakUpdate settle which version check
 * counts, the file counters pace the Android extraction, and OnThreadCompleted() fills the
 * download fields that DownloadEntry() reads. A failed version check, download or unpacking goes
 * to OnUpdateFailed() and ends its routine.
 */
#include "frame/game_manager.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>

#include "engine/core/application.h"
#include "engine/core/ascii.h"
#include "engine/core/background_task.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/web/web_request.h"
#include "frame/app_const.h"
#include "frame/build_settings.h"
#include "frame/default_i18n_config.h"
#include "frame/default_pack_config.h"
#include "frame/facade.h"
#include "frame/file_list.h"
#include "frame/noti_const.h"
#include "frame/thread_manager.h"
#include "frame/update_utils.h"
#include "lua/state.h"
#include "net/network_manager.h"
#include "platform/platform_manager.h"
#include "resources/resource_manager.h"
#include "script/lua_manager.h"
#include "util/archive_check.h"
#include "util/log_record_utils.h"
#include "util/patch_zip.h"
#include "util/util.h"

namespace Tessel {
namespace {

namespace fs = std::filesystem;

constexpr float kVersionCheckTimeoutSeconds = 6.0f;

void Send(const char* name, MessageBody body = {}) {
    AppFacade::Instance().SendMessageCommand(name, std::move(body));
}

// The body of the progress messages: the amount done first, then the total. Extraction counts
// files, downloads count megabytes.
MessageBody Pair(float done, float total) {
    return std::vector<float>{done, total};
}

std::string Text(int id, std::vector<std::string> param = {}) {
    return DefaultI18nConfig::GetText(id, param);
}

// A report that cannot be recorded is logged and dropped, so that it never stops the start-up step
// it belongs to.
void Report(std::string_view event, std::string value) {
    try {
        LogRecordUtils::Record(event, {std::move(value)});
    } catch (const std::exception& error) {
        engine::Debug::LogError(std::string("report ") + std::string(event) +
                                " failed: " + error.what());
    }
}

// The local time as "yyyyMMddHHmmss": it only makes each URL unique.
std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The pattern gives 14 digits for a four-digit year; with the terminator 15 of the 16 bytes
    // are used.
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &local);
    return buffer;
}

std::optional<long long> DecimalVersion(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: from_chars stops at the dot of "1.2" without an error,
    // and only the comparison of `end` refuses it. Spaces in front and a plus sign are refused
    // too.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The version the data folder holds, for the version check: a stored version that is no
// number counts as none (the data folder is then extracted again).
std::string CurrentResVersion() {
    auto& config = DefaultPackConfig::getIns();
    try {
        return config.GetCurResVersion();
    } catch (const engine::FormatError& error) {
        engine::Debug::LogError(std::string("stored resource version ignored: ") + error.what());
        return config.ResVer();
    }
}

// Throws engine::IoError when either step fails. A folder that does not exist yet is no error for
// remove_all, so a first install passes through here as well.
void RecreateFolder(const std::string& folder) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) {
        throw engine::IoError("cannot delete " + folder + ": " + error.message());
    }
    fs::create_directories(folder, error);
    if (error) {
        throw engine::IoError("cannot create " + folder + ": " + error.message());
    }
}

void CreateParentFolder(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    std::error_code error;
    // A bare file name has no parent and needs nothing; otherwise every missing level is created.
    if (!parent.empty() && !fs::is_directory(parent)) {
        fs::create_directories(parent, error);
        if (error) {
            throw engine::IoError("cannot create " + parent.string() + ": " + error.message());
        }
    }
}

// The copy is made beside the destination and renamed onto it, so a full disk or a kill leaves
// the older file or the whole new one, never a cut-off copy.
void ReplaceFile(const std::string& source, const std::string& destination) {
    CreateParentFolder(destination);
    const std::string copying = destination + ".copying";
    std::error_code error;
    // copy_file refuses an existing target, so a ".copying" file left by a killed run would make
    // this copy fail on every later start. The error code of this removal is overwritten by the
    // copy.
    fs::remove(copying, error);
    fs::copy_file(source, copying, error);
    if (!error) {
        fs::rename(copying, destination, error);
    }
    if (error) {
        // A second error code, because the removal would overwrite the cause that the exception is
        // about to name.
        std::error_code ignored;
        fs::remove(copying, ignored);
        throw engine::IoError("cannot copy " + source + " to " + destination + ": " +
                              error.message());
    }
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closed before the test: buffered bytes may reach the disk only now, and a failure of that
    // last write shows in the stream state. A file that could not be opened is caught by the same
    // test.
    out.close();
    if (!out) {
        throw engine::IoError("cannot write " + path);
    }
}

// The paths of the data folder's copy of the file list; refused lines are logged and skipped.
std::vector<std::string> ReadExtractList(const std::string& path) {
    FileListPaths list = ReadFileListPaths(Util::GetFileText(path));
    for (const std::string& refused : list.refused) {
        engine::Debug::LogError("files.txt: refused the path \"" + refused +
                                "\": it would leave the data folder");
    }
    // `paths` is a member, which a return statement does not move by itself; without std::move the
    // whole list would be copied.
    return std::move(list.paths);
}

// Turns the stored exception of a background task into text for the log. The pointer must not be
// null, since rethrowing a null one is undefined; the callers test it first.
std::string ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

void GameManager::Awake() {
    // Each message counts as one finished copy for OnExtractResourceAndroid(). The path in it is
    // not used, so an argument that is no string still counts.
    ListenMessage("androidCopyFileCall", [this](const engine::MessageArgument& argument) {
        const auto* outfile = std::get_if<std::string>(&argument);
        androidCopyFileCall(outfile ? *outfile : std::string());
    });
}

// The road starts at the first frame rather than inside the creation, so that a host running a
// script as the entry point (tessel exec) holds it back by disabling the driver.
void GameManager::Start() {
    Init();
}

void GameManager::Init() {
    engine::Debug::LogError("Util.DataPath = " + Util::DataPath());
    if (PlatformManager* bridge = platformManager()) {
        // A failing bridge call is only logged: the version check below starts all the same.
        try {
            bridge->InitChannelId();
        } catch (const std::exception& error) {
            engine::Debug::LogError(std::string("InitChannelId failed: ") + error.what());
        }
    }
    Report(LogRecordUtils::RunClient, "0");
    m_breakUpdate = false;
    StartCoroutine(LoadWebConfig());
    engine::Screen::SetSleepTimeout(engine::Screen::NeverSleep);
    engine::Application::SetTargetFrameRate(AppConst::GameFrameRate);
}

// Starts a fresh attempt. Clearing the flag alone would let a request or timer of the previous
// attempt act again; the new number taken in LoadWebConfig() shuts them out. When attempt 1 is
// still waiting and this starts attempt 2, both routines of attempt 1 find 1 != 2 and end.
void GameManager::ReloadWebConfig() {
    m_breakUpdate = false;
    StartCoroutine(LoadWebConfig());
}

engine::Routine GameManager::LoadWebConfig() {
    // The local copy stays with this coroutine while m_attempt moves on with later attempts.
    const long attempt = ++m_attempt;
    Report(LogRecordUtils::DownNotice, "1");
    std::string url;
    try {
        auto& config = DefaultPackConfig::getIns();
        url = config.RESURL() + "android.jsp?version=" + config.ApkVer() +
              "&res=" + CurrentResVersion() + "&unionid=" + config.ChannelId() +
              "&v=" + TimeStamp();
    } catch (const std::exception& error) {
        // A build without its server setting: the player sees the failure and may retry.
        m_breakUpdate = true;
        engine::Debug::LogError(std::string("version check not started: ") + error.what());
        OnUpdateFailed("");
        co_return;
    }
    auto request = engine::WebRequest::Get(url);
    // Started before the wait, so that the timer runs beside the request. Both routines share
    // ownership of the request, and whichever acts first sets m_breakUpdate.
    StartCoroutine(TimeoutCheck(attempt, request));
    co_await request;
    // A time-out, or a newer attempt, has decided this one already.
    if (m_breakUpdate || attempt != m_attempt) {
        co_return;
    }
    // Settles the attempt before the answer is looked at: the timer, still waiting, will find the
    // flag set and show no second failure.
    m_breakUpdate = true;
    if (!request->Error().empty()) {
        engine::Debug::LogError("version check failed: " + request->Error());
        OnUpdateFailed("");
        co_return;
    }
    auto& utils = UpdateUtils::getIns();
    try {
        utils.SetJsonData(request->Text());
    } catch (const engine::FormatError& error) {
        engine::Debug::LogError(std::string("version check answer refused: ") + error.what());
        OnUpdateFailed("");
        co_return;
    }
    // A new application package comes first and ends the road here, with no resource work after
    // it. The expansion download needs both m_downObb and at least one entry; everything else goes
    // on to the resources.
    if (utils.IsUpdate()) {
        Send(NotiConst::UPDATE_APKDOWNLOAD, utils.AppUrl());
    } else if (m_downObb && !utils.Vers().empty()) {
        StartCoroutine(OnDownObb());
    } else {
        CheckExtractResource();
    }
}

engine::Routine GameManager::TimeoutCheck(long attempt,
                                          std::shared_ptr<engine::WebRequest> request) {
    co_await engine::WaitForSeconds{kVersionCheckTimeoutSeconds};
    if (attempt == m_attempt && !m_breakUpdate) {
        // Set before Abort(), so that LoadWebConfig(), once it resumes from the aborted request,
        // finds the attempt decided and does not report the failure a second time.
        m_breakUpdate = true;
        // Nothing may come of a late answer: the failure dialog stays.
        request->Abort();
        engine::Debug::LogError("version check timed out");
        OnUpdateFailed("");
    }
}

// Decides whether the packaged resources must be copied into the data folder. The versions are
// compared as integers, since as text "99" would come after "100". Stored 105 with packaged 103
// skips the copy, and so does a tie; a stored version that is missing or no number, or a packaged
// one that is no number, leads to extraction.
void GameManager::CheckExtractResource() {
    auto& config = DefaultPackConfig::getIns();
    const auto stored = DecimalVersion(config.sdResVer());
    const auto packaged = DecimalVersion(config.ResVer());
    if (stored && packaged && *stored >= *packaged) {
        CheckUpdate();
        return;
    }
    Report(LogRecordUtils::LoadRes, "1");
    if (engine::Application::Platform() == engine::RuntimePlatform::Android) {
        StartCoroutine(OnExtractResourceAndroid());
    } else {
        StartCoroutine(OnExtractResource());
    }
}

// Chooses how to go on once the data folder is current. Without entries the resources are opened
// directly. Without a network, or on a carrier network, this only sends a message and the road
// rests; on the carrier network the message carries the summed file sizes, and
// StartUpdateResource() is the way on to the download.
void GameManager::CheckUpdate() {
    const auto& vers = UpdateUtils::getIns().Vers();
    if (vers.empty()) {
        OnResourceInited();
        return;
    }
    switch (engine::Application::InternetReachability()) {
        case engine::NetworkReachability::NotReachable:
            Send(NotiConst::UPDATE_NONET);
            break;
        case engine::NetworkReachability::ReachableViaLocalAreaNetwork:
            StartCoroutine(OnUpdateResource());
            break;
        case engine::NetworkReachability::ReachableViaCarrierDataNetwork: {
            float total = 0;
            for (const verSt& entry : vers) {
                total += entry.fileSize;
            }
            Send(NotiConst::UPDATE_NOWIFI, total);
            break;
        }
    }
}

void GameManager::StartUpdateResource() {
    StartCoroutine(OnUpdateResource());
}

void GameManager::OnResourceInited() {
    ResourceManager* resources = ResManager();
    if (!resources) {
        engine::Debug::LogError("OnResourceInited: no ResourceManager");
        return;
    }
    // The callback may run after this object was destroyed. The Ref then tests false, where a
    // captured `this` would dangle.
    engine::Ref<GameManager> self(this);
    resources->Initialize("StreamingAssets", [self] {
        engine::Debug::Log("Initialize AssetBundleManifest OK!!!");
        if (self) {
            self->OnInitialize();
        }
    });
}

void GameManager::OnInitialize() {
    // The namespace is needed here: inside the class the plain name finds the member function
    // LuaManager(), not the type.
    Tessel::LuaManager* lua = LuaManager();
    if (!lua) {
        engine::Debug::LogError("OnInitialize: no LuaManager");
        return;
    }
    // Keep this order: the script side is started first, then the three script files run, then the
    // network manager is initialised, and only then are the functions of "Game" called.
    lua->InitStart();
    lua->DoFile("Logic/Game");
    lua->DoFile("Logic/Network");
    lua->DoFile("Manager/PlatformManager");
    if (NetworkManager* network = NetManager()) {
        network->OnInit();
    }
    lua->CallFunction("Game", "OnInitOK", {});
    lua->CallFunction("Game", "OnSetAdv", {AppConst::Adv});
}

// The only place that raises the count of finished copies. The extraction routine waits for this
// count, both between requests and at the end.
void GameManager::androidCopyFileCall(const std::string&) {
    m_curWriteFileNum += 1;
}

// Reports the failure and sends the same text twice, as the status line and as the failure notice.
// The version check passes an empty name because no file is involved. It stops nothing by itself:
// the calling routine has to return after it.
void GameManager::OnUpdateFailed(const std::string& file) {
    Report(LogRecordUtils::DownFail, "1");
    const std::string text = Text(4, {file});
    Send(NotiConst::UPDATE_MESSAGE, text);
    Send(NotiConst::UPDATE_UPDATEFAIL, text);
}

bool GameManager::IsDownOK(const std::string& file) const {
    return std::find(downloadFiles.begin(), downloadFiles.end(), file) != downloadFiles.end();
}

// Queues one download on the worker and returns at once; the outcome arrives in
// OnThreadCompleted(), and DownloadEntry() polls for it.
void GameManager::BeginDownload(const std::string& url, const std::string& file) {
    Tessel::ThreadManager* worker = ThreadManager();
    if (!worker) {
        engine::Debug::LogError("BeginDownload: no ThreadManager");
        // Recorded as a failed download, so that the polling routine is told, although no event
        // will come.
        downloadErrorFile = file;
        return;
    }
    engine::Ref<GameManager> self(this);
    worker->AddEvent(ThreadEvent{"UpdateDownload", {url, file}}, [self](const NotiData& data) {
        if (self) {
            self->OnThreadCompleted(data);
        }
    });
}

void GameManager::OnThreadCompleted(const NotiData& data) {
    // The pointer form of any_cast gives null for another type instead of throwing, so an
    // unexpected body cannot throw out of this callback.
    const auto* text = std::any_cast<std::string>(&data.evParam);
    if (data.evName == NotiConst::UPDATE_DOWNLOAD) {
        if (text) {
            // IsDownOK() compares whole strings, so the event must bring back exactly the local
            // path that was given to BeginDownload().
            downloadFiles.push_back(*text);
        }
    } else if (data.evName == NotiConst::UPDATE_DOWNLOADERR) {
        downloadErrorFile = text ? *text : std::string();
    } else if (data.evName == NotiConst::UPDATE_DOWNPROGRESS) {
        if (const auto* values = std::any_cast<std::vector<float>>(&data.evParam);
            values && values->size() >= 2) {
            // The first value is the speed, the second the megabytes received so far of the
            // current file; a shorter list is ignored.
            curFileDownloadSpeed = (*values)[0];
            curFileDownloadMb = (*values)[1];
        }
    }
}

void GameManager::decompress(const std::string& zipFilePath) {
    PatchZip::decompress(zipFilePath, Util::DataPath());
}

// Gives an empty text when the archive is accepted, else the reason for refusing it. The hash is
// compared only when the entry announces one, the signature only when the build has a key. With a
// key, an entry without a signature is refused. An exception while reading the file is turned into
// a reason by the caller.
std::string GameManager::CheckArchive(const verSt& entry, const std::string& path) const {
    if (!entry.sha256.empty()) {
        std::string actual = ArchiveCheck::Sha256Hex(path);
        // Only the announced hash is lowered, so upper-case digits from the server still match the
        // computed text.
        if (engine::LowerAscii(entry.sha256) != actual) {
            return "its SHA-256 is " + actual + ", the server announced " + entry.sha256;
        }
    }
    const std::string key = BuildSettings::Packaged().Get("update_signing_key");
    if (!key.empty()) {
        if (entry.sig.empty()) {
            return "it carries no signature and this build requires one";
        }
        if (!ArchiveCheck::VerifySignature(key, entry.sig, path)) {
            return "its signature does not verify";
        }
    }
    return {};
}

// Gives 0 when the platform cannot be asked, which HasSpaceForUpdates() treats as no space as soon
// as there is something to download.
int64_t GameManager::FreeSpaceMb() {
    PlatformManager* bridge = platformManager();
    if (!bridge) {
        return 0;
    }
    try {
        return bridge->CallMethodReturnLong("getSDCardFreeSpace", {});
    } catch (const std::exception& error) {
        engine::Debug::LogError(std::string("getSDCardFreeSpace failed: ") + error.what());
        return 0;
    }
}

bool GameManager::HasSpaceForUpdates() {
    const int64_t freeSpace = FreeSpaceMb();
    // Three times the download size must be free. For a total of 50, 149 is refused and 150 is
    // enough. With a total of 0 the test passes even when the free space is reported as 0.
    if (static_cast<double>(freeSpace) < 3.0 * UpdateUtils::getIns().TolFileSize()) {
        engine::Debug::LogWarning("剩余空间不足---->>>" + std::to_string(freeSpace));
        Send(NotiConst::UPDATE_ApaceNotEnough);
        return false;
    }
    return true;
}

// Empties the data folder on a background thread. A Routine hands back no value, so success is
// told through `cleared`, which the caller sets to false beforehand and must keep alive while it
// waits. On failure the dialog was already sent and the caller only has to return.
engine::Routine GameManager::ClearDataFolder(bool* cleared) {
    const std::string dataPath = Util::DataPath();
    // An earlier install can be large: its deletion must not hold a frame.
    engine::BackgroundTask clearing(
        [dataPath](const std::atomic<bool>&) { RecreateFolder(dataPath); });
    co_await clearing;
    if (std::exception_ptr error = clearing.Error()) {
        engine::Debug::LogError(ErrorText(error));
        OnUpdateFailed(dataPath);
        co_return;
    }
    *cleared = true;
}

engine::Routine GameManager::OnExtractResourceAndroid() {
    // Tested before the folder is cleared, so that a refusal leaves the resources already there
    // untouched.
    if (!HasSpaceForUpdates()) {
        co_return;
    }
    const std::string dataPath = Util::DataPath();
    const std::string source = Util::AppContentPath() + "files.txt";
    const std::string destination = dataPath + "files.txt";
    bool cleared = false;
    co_await ClearDataFolder(&cleared);
    if (!cleared) {
        co_return;
    }
    Send(NotiConst::UPDATE_MESSAGE, Text(1, {"files.txt"}));
    engine::Debug::Log(source);
    engine::Debug::Log(destination);
    // Android keeps packaged assets inside the application package and not as plain files, so the
    // list is fetched by a request instead of a file copy.
    auto request = engine::WebRequest::Get(source);
    co_await request;
    std::vector<std::string> files;
    try {
        if (!request->Error().empty()) {
            throw engine::IoError("cannot read " + source + ": " + request->Error());
        }
        WriteFile(destination, request->Bytes());
        files = ReadExtractList(destination);
    } catch (const std::exception& error) {
        engine::Debug::LogError(error.what());
        OnUpdateFailed(destination);
        co_return;
    }
    co_await engine::NextFrame{};
    co_await engine::EndOfFrame{};

    const int count = static_cast<int>(files.size());
    Send(NotiConst::UPDATE_BAR, Pair(1, static_cast<float>(count)));
    Send(NotiConst::UPDATE_MESSAGE, Text(1, {"0%"}));
    co_await engine::WaitForSeconds{0.1f};

    // All three counters are set before the progress routine and the first copy start. Resetting
    // them later would lose confirmations and leave the wait at the end without its full count.
    m_extractFileNum = count;
    m_curReadFileNum = 0;
    m_curWriteFileNum = 0;
    StartCoroutine(OnAndroidExtractUpdate());
    PlatformManager* bridge = platformManager();
    if (!bridge) {
        engine::Debug::LogError("OnExtractResourceAndroid: no PlatformManager");
        co_return;
    }
    bridge->CallMethod("initFileExt", {""});
    for (const std::string& path : files) {
        const std::string target = dataPath + path;
        // A folder that cannot be created is only logged and the copy is still requested, because
        // the final wait expects as many confirmations as there are listed paths.
        try {
            CreateParentFolder(target);
        } catch (const engine::IoError& error) {
            engine::Debug::LogError(error.what());
        }
        bridge->copyAssetRes(path, target);
        m_curReadFileNum += 1;
        // Keeps the number of unconfirmed copies small. After the tenth request with none
        // confirmed, 10 - 0 is above 9 and the loop waits frame by frame until one confirmation
        // arrives.
        while (m_curReadFileNum - m_curWriteFileNum > 9) {
            co_await engine::NextFrame{};
        }
    }
    // Every requested copy must be confirmed before the bridge is closed and the version stored.
    while (m_curWriteFileNum < m_extractFileNum) {
        co_await engine::NextFrame{};
    }
    bridge->CallMethod("closeFileExt", {});
    co_await engine::NextFrame{};
    Send(NotiConst::UPDATE_MESSAGE, Text(2));
    co_await engine::WaitForSeconds{0.1f};
    // Stored last on purpose of order: ClearDataFolder() removed the old "version.txt", so a run
    // killed before this line finds no stored version at the next start and extracts again.
    if (!StoreVersion(DefaultPackConfig::getIns().ResVer(), dataPath)) {
        co_return;
    }
    Report(LogRecordUtils::LoadFinish, "2");
    CheckUpdate();
}

// Shows the progress beside the extraction. nowIdx follows the confirmed count one file at a time,
// so each step is sent even when several confirmations arrive in one frame; once it has caught up
// it waits a frame. The loop ends when at most one copy is unconfirmed, so with 10 files the
// closing bar may show 9 of 10.
engine::Routine GameManager::OnAndroidExtractUpdate() {
    int nowIdx = 0;
    while (m_curWriteFileNum + 1 < m_extractFileNum) {
        if (nowIdx >= m_curWriteFileNum) {
            co_await engine::NextFrame{};
            continue;
        }
        nowIdx += 1;
        Send(NotiConst::UPDATE_BAR,
             Pair(static_cast<float>(nowIdx), static_cast<float>(m_extractFileNum)));
        // With 50 of 200 files this gives 25. The total cannot be 0 here, since the loop condition
        // is false for an empty list.
        const long percent = std::lround(100.0 * nowIdx / m_extractFileNum);
        Send(NotiConst::UPDATE_MESSAGE, Text(1, {std::to_string(percent) + "%"}));
    }
    Send(NotiConst::UPDATE_BAR,
         Pair(static_cast<float>(m_curWriteFileNum), static_cast<float>(m_extractFileNum)));
}

// The counterpart for platforms where the packaged files are plain files. It copies them itself,
// one after another, and needs no confirmations from the bridge.
engine::Routine GameManager::OnExtractResource() {
    const std::string dataPath = Util::DataPath();
    const std::string content = Util::AppContentPath();
    const std::string listSource = content + "files.txt";
    const std::string listDestination = dataPath + "files.txt";
    bool cleared = false;
    co_await ClearDataFolder(&cleared);
    if (!cleared) {
        co_return;
    }
    Send(NotiConst::UPDATE_MESSAGE, Text(1, {"files.txt"}));
    engine::Debug::Log(listSource);
    engine::Debug::Log(listDestination);
    std::vector<std::string> files;
    try {
        ReplaceFile(listSource, listDestination);
        files = ReadExtractList(listDestination);
    } catch (const std::exception& error) {
        engine::Debug::LogError(error.what());
        OnUpdateFailed(listDestination);
        co_return;
    }
    co_await engine::EndOfFrame{};

    // The copies run on a thread of their own so that no frame waits for the disk; each copied
    // file is still shown, in order.
    std::atomic<size_t> copied{0};
    // The worker refers to `files`, the two folders and `copied` in this coroutine's frame. They
    // must stay declared before the task, so that they are destroyed after it, and must not be
    // changed while it runs.
    engine::BackgroundTask copying([&](const std::atomic<bool>& stop) {
        for (const std::string& path : files) {
            // Looked at between files only: a copy already begun is finished.
            if (stop) {
                return;
            }
            ReplaceFile(content + path, dataPath + path);
            // Counted only after the file is complete, so the first `copied` entries of the list
            // are the finished ones. The release pairs with the acquire in showCopied().
            copied.fetch_add(1, std::memory_order_release);
        }
    });
    const std::string count = std::to_string(files.size());
    size_t shown = 0;
    auto showCopied = [&] {
        // The count is read once per call and each file since the last call is shown. With shown
        // at 3 and done at 5, the messages for files 4 and 5 are sent.
        for (const size_t done = copied.load(std::memory_order_acquire); shown < done; ++shown) {
            const std::string fileIndex = std::to_string(shown + 1);
            Send(NotiConst::UPDATE_BAR,
                 Pair(static_cast<float>(shown + 1), static_cast<float>(files.size())));
            Send(NotiConst::UPDATE_MESSAGE,
                 Text(1, {DefaultI18nConfig::Format("({0}/{1})",
                                                    std::vector<std::string>{fileIndex, count})}));
            engine::Debug::Log("正在解包文件:>" + content + files[shown]);
        }
    };
    while (!copying.IsDone()) {
        showCopied();
        co_await engine::EndOfFrame{};
    }
    // The last files may have finished after the loop's final look. This call also brings `shown`
    // level with `copied`, which the index in the error case relies on.
    showCopied();
    if (std::exception_ptr error = copying.Error()) {
        // The copy that failed is the one after the last that was made.
        engine::Debug::LogError("extraction failed: " + ErrorText(error));
        OnUpdateFailed(dataPath + files[shown]);
        co_return;
    }

    Send(NotiConst::UPDATE_MESSAGE, Text(2));
    co_await engine::WaitForSeconds{0.1f};
    if (!StoreVersion(DefaultPackConfig::getIns().ResVer(), dataPath)) {
        co_return;
    }
    Report(LogRecordUtils::LoadFinish, "1");
    // Pending archives are fetched directly here, without the choice by network kind that
    // CheckUpdate() makes.
    if (!UpdateUtils::getIns().Vers().empty()) {
        StartCoroutine(OnUpdateResource());
    } else {
        OnResourceInited();
    }
}

// Turns a failed write into the failure dialog and false, on which the callers end their routine.
// failedPath serves only as the name shown in that dialog.
bool GameManager::StoreVersion(const std::string& version, const std::string& failedPath) {
    try {
        DefaultPackConfig::getIns().SaveCurVersion(version);
        return true;
    } catch (const engine::IoError& error) {
        engine::Debug::LogError(error.what());
        OnUpdateFailed(failedPath);
        return false;
    }
}

// Must run before the first download of a run. A name left in downloadFiles by an earlier try
// would make the same path count as finished at once, and an old error name would belong to the
// wrong run.
void GameManager::ResetDownloadState() {
    downloadFiles.clear();
    downloadErrorFile.clear();
    curTolDownloadMb = 0;
    curFileDownloadMb = 0;
    curFileDownloadSpeed = 0;
}

// Fetches one file and sends progress each frame until it is done or failed. The entry and the
// path are taken by value, so the coroutine's own copies last through its waits. `ok` must outlive
// the wait and becomes true only for a finished file; a failure was already shown when it stays
// false. `expansion` chooses which progress messages are sent.
engine::Routine GameManager::DownloadEntry(verSt entry, std::string local, bool expansion,
                                           bool* ok) {
    *ok = false;
    const float total = UpdateUtils::getIns().TolFileSize();
    BeginDownload(entry.url + "?v=" + TimeStamp(), local);
    while (!IsDownOK(local)) {
        if (IsDownErr()) {
            OnUpdateFailed(downloadErrorFile);
            co_return;
        }
        if (expansion) {
            Send(NotiConst::UPDATE_BAR, Pair(curTolDownloadMb + curFileDownloadMb, total));
            // The speed text is sent on every 16th pass: after a message the counter goes from 15
            // down to 0, and the pass that finds 0 sends the next one.
            if (speedUpdateCd-- <= 0) {
                speedUpdateCd = 15;
                Send(NotiConst::UPDATE_MESSAGE,
                     Text(17, {Util::FloatText(total) + "mb", SpeedText(curFileDownloadSpeed)}));
            }
        } else {
            engine::Debug::Log("正在下载文件:>");
            Send(NotiConst::UPDATE_BARDOWNLOAD, Pair(curTolDownloadMb + curFileDownloadMb, total));
        }
        co_await engine::EndOfFrame{};
    }
    // Moves the finished file into the running total, so that the next one starts from there.
    // After a file of 10 in a total of 30, a second file at 5 shows 15 of 30.
    curTolDownloadMb += curFileDownloadMb;
    curFileDownloadMb = 0;
    *ok = true;
}

std::string GameManager::SpeedText(float kilobytesPerSecond) {
    char buffer[64];
    // Exactly 1024 still reads "1024.00 kb/s"; 1536 reads "1.50 mb/s".
    if (kilobytesPerSecond > 1024) {
        std::snprintf(buffer, sizeof buffer, "%.2f mb/s", kilobytesPerSecond / 1024);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2f kb/s", kilobytesPerSecond);
    }
    return buffer;
}

// Downloads and checks every archive before the first one is unpacked, so a failed download or a
// refused archive leaves the installed resources as they were. The stored version changes last,
// after all archives were unpacked.
engine::Routine GameManager::OnUpdateResource() {
    const bool android = engine::Application::Platform() == engine::RuntimePlatform::Android;
    if (android && !HasSpaceForUpdates()) {
        co_return;
    }
    engine::Debug::LogWarning("空间充足---->>>" + std::to_string(FreeSpaceMb()));
    Report(LogRecordUtils::DownRun, "1");
    ResetDownloadState();
    // A copy: a script may start a new version check while this routine waits.
    const std::vector<verSt> vers = UpdateUtils::getIns().Vers();
    const std::string dataPath = Util::DataPath();
    std::vector<std::string> archives;
    for (const verSt& entry : vers) {
        const std::string local = dataPath + AppConst::HotFixName() + "_" + entry.fileName;
        bool ok = false;
        co_await DownloadEntry(entry, local, false, &ok);
        if (!ok) {
            co_return;
        }
        std::string problem;
        try {
            // An exception counts as a refusal like any returned reason, so an archive that could
            // not be checked is never added to the list.
            problem = CheckArchive(entry, local);
        } catch (const std::exception& error) {
            problem = error.what();
        }
        if (!problem.empty()) {
            engine::Debug::LogError("update archive " + entry.url + " refused: " + problem);
            std::error_code ignored;
            // Removes the refused file; failing to remove it changes nothing about the outcome.
            fs::remove(local, ignored);
            OnUpdateFailed(local);
            co_return;
        }
        archives.push_back(local);
    }
    // The bar ends full: the last progress may arrive with the completion itself.
    Send(NotiConst::UPDATE_BARDOWNLOAD,
         Pair(curTolDownloadMb, UpdateUtils::getIns().TolFileSize()));
    co_await engine::WaitForSeconds{0.5f};
    for (const std::string& archive : archives) {
        // Unpacking runs off the main thread but is awaited inside the loop, so the archives are
        // applied one at a time and in the order of the list.
        engine::BackgroundTask unpacking(
            [this, archive](const std::atomic<bool>&) { decompress(archive); });
        co_await unpacking;
        if (std::exception_ptr error = unpacking.Error()) {
            engine::Debug::LogError("cannot unpack " + archive + ": " + ErrorText(error));
            OnUpdateFailed(archive);
            co_return;
        }
    }
    // The last entry's version stands for the whole list: after 101, 102 and 103 the stored
    // version is 103. An unpacking error returns before this line, so the older version stays and
    // is the one sent with the next version check.
    if (!vers.empty() && !StoreVersion(vers.back().ver, dataPath + "version.txt")) {
        co_return;
    }
    co_await engine::EndOfFrame{};
    OnResourceInited();
}

// Downloads the expansion file to m_ObbPath and asks for a restart instead of going on to the
// resources. Nothing is unpacked and no version is stored here.
engine::Routine GameManager::OnDownObb() {
    if (PlatformManager* bridge = platformManager()) {
        bridge->CallMethod("ExInterface", {"UpdateGame#204#1"});
    }
    Report(LogRecordUtils::DownRun, "1");
    ResetDownloadState();
    const std::vector<verSt> vers = UpdateUtils::getIns().Vers();
    Send(NotiConst::UPDATE_BAR, Pair(0, UpdateUtils::getIns().TolFileSize()));
    for (const verSt& entry : vers) {
        const std::string local = m_ObbPath;
        try {
            CreateParentFolder(local);
        } catch (const engine::IoError& error) {
            engine::Debug::LogError(error.what());
        }
        bool ok = false;
        co_await DownloadEntry(entry, local, true, &ok);
        if (!ok) {
            co_return;
        }
    }
    if (PlatformManager* bridge = platformManager()) {
        bridge->CallMethod("ExInterface", {"UpdateGame#211#1"});
    }
    co_await engine::EndOfFrame{};
    // Cleared before the restart message: while the flag is set, a version check with entries
    // would take this branch again instead of going on to CheckExtractResource().
    m_downObb = false;
    m_ObbPath.clear();
    Send(NotiConst::APP_RESTART);
}

void GameManager::OnApplicationPause(bool paused) {
    engine::Debug::Log("GameManager OnApplicationPause");
    CallScripts("OnApplicationPause", paused);
}

void GameManager::OnApplicationFocus(bool focused) {
    engine::Debug::Log("GameManager OnApplicationFocus");
    CallScripts("OnApplicationFocus", focused);
}

// Passes a pause or focus change on to the function of that name in "Game". Such events can come
// at any time, so a missing manager, a missing state and a closed one all end quietly.
void GameManager::CallScripts(std::string_view function, bool value) {
    Tessel::LuaManager* lua = LuaManager();
    lua::State* state = lua ? lua->GetState() : nullptr;
    // Before the scripts run there is nothing to tell.
    if (!state || !state->IsOpen()) {
        return;
    }
    lua->CallFunction("Game", function, {value});
}

// The network manager is unloaded while the script state is still open, and the scripts are closed
// after it. Either manager may already be gone, so each is tested.
void GameManager::OnDestroy() {
    if (NetworkManager* network = NetManager()) {
        network->Unload();
    }
    if (Tessel::LuaManager* lua = LuaManager()) {
        lua->Close();
    }
    engine::Debug::Log("~GameManager was destroyed");
}

}  // namespace Tessel
