/*
 * Builds the world start-up tests run in: it packs a small Lua game, serves update archives and a
 * version check on loopback, and lays out the boot scene against them. A test packs a package, may
 * pack updates and set the answer, then calls Boot and steps frames until the awaited state shows.
 * Results come back as bus messages collected by the recorder and as fields of the Lua table ROAD,
 * which the game's scripts fill. m_mutex guards the messages and the answer, status and last query
 * that server threads share with the test.
 */
#include "tests/frame/start_up_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/ui/canvas_drawing.h"
#include "frame/app_const.h"
#include "frame/boot_scene.h"
#include "frame/controller.h"
#include "frame/default_i18n_config.h"
#include "frame/default_pack_config.h"
#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/manager_name.h"
#include "frame/noti_const.h"
#include "frame/update_utils.h"
#include "lua/state.h"
#include "script/lua_manager.h"
#include "tools/pack/packer.h"
#include "util/util.h"

namespace tessel_test {
namespace {

namespace fs = std::filesystem;
namespace pack = Tessel::pack;

const std::string kSettings =
    "web_config_host=127.0.0.1\n"
    "http_host=127.0.0.1\n"
    "game_server_address=127.0.0.1\n"
    "archive_password=a-test-password-of-31-character\n"
    "report_salt=testsalt0123456789abcdef\n"
    "key_derivation_a=3\n"
    "key_derivation_b=11\n"
    "key_derivation_m=0x5bd1e995\n";

// How long a stalled version check may hold its answer in real time: far longer than any test
// takes, since a frame that draws the loading screen in a debug build on a busy machine is slow,
// and the game time the tests count must decide, not the real time.
constexpr std::chrono::seconds kStallLimit{300};

// Every name the loading screen subscribes to.
const std::vector<std::string> kLoadingMessages = {
    Tessel::NotiConst::UPDATE_MESSAGE,     Tessel::NotiConst::UPDATE_EXTRACT,
    Tessel::NotiConst::UPDATE_DOWNLOAD,    Tessel::NotiConst::UPDATE_PROGRESS,
    Tessel::NotiConst::UPDATE_BAR,         Tessel::NotiConst::UPDATE_UPDATEFAIL,
    Tessel::NotiConst::UPDATE_APKDOWNLOAD, Tessel::NotiConst::UPDATE_NOWIFI,
    Tessel::NotiConst::UPDATE_NONET,       Tessel::NotiConst::UPDATE_HOTFIX_MESSAGE,
    Tessel::NotiConst::UPDATE_BARDOWNLOAD, Tessel::NotiConst::UPDATE_ApaceNotEnough,
    Tessel::NotiConst::APP_RESTART,
};

// Passes each message on as two strings. The body becomes text inside OnMessage, so tests can
// compare it later without keeping the message.
class Recorder : public Tessel::IView {
  public:
    explicit Recorder(std::function<void(const std::string&, const std::string&)> record)
        : m_record(std::move(record)) {}
    void OnMessage(Tessel::IMessage& message) override {
        m_record(message.Name(), Tessel::BodyText(message.Body()));
    }

  private:
    std::function<void(const std::string&, const std::string&)> m_record;
};

// The shell's singletons and statics outlive a fixture, so one test's start would otherwise affect
// the next. Boot and the destructor call this only after StopEngine.
void ResetShellState() {
    Tessel::AppFacade::Reset();
    Tessel::DefaultPackConfig::ResetInstance();
    Tessel::UpdateUtils::ResetInstance();
    Tessel::AppConst::ResetStatics();
    Tessel::GameManager::m_downObb = false;
    Tessel::GameManager::m_ObbPath.clear();
}

}  // namespace

StartUpTest::StartUpTest() {
    ResetShellState();
    m_server.Routes().Get("/android.jsp",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              std::lock_guard lock(m_mutex);
                              m_lastQuery.clear();
                              // The server library keeps parameters in a sorted multimap, so a
                              // query b=2&a=1 is stored as a=1;b=2; in key order.
                              for (const auto& [key, value] : request.params) {
                                  m_lastQuery += key + "=" + value + ";";
                              }
                              // Counted before the stall, so a test can see that a check arrived
                              // while its answer is held back.
                              m_checks += 1;
                              if (m_stallChecks) {
                                  // The lock is dropped for the wait, or Answer and Messages would
                                  // block the test thread until the stall ended. It must be taken
                                  // again before the status and answer are read, and because the
                                  // lock_guard unlocks on leaving. An answer set during the stall
                                  // is thus the one sent.
                                  m_mutex.unlock();
                                  m_server.Stall(kStallLimit);
                                  m_mutex.lock();
                              }
                              if (m_status != 200) {
                                  response.status = m_status;
                                  return;
                              }
                              response.set_content(m_answer, "application/json");
                          });
    // A version check that answers only once the test releases it.
    m_server.Routes().Get("/slow/android.jsp",
                          [this](const httplib::Request&, httplib::Response& response) {
                              m_server.Stall(kStallLimit);
                              response.set_content(VersAnswer({}), "application/json");
                          });
    // The folder has to exist before it is mounted, as set_mount_point refuses a missing
    // directory; archives can be added later.
    fs::create_directories(m_work.File("archives"));
    m_server.Routes().set_mount_point("/res", m_work.File("archives"));
    m_server.Start();
    Answer(VersAnswer({}));
}

StartUpTest::~StartUpTest() {
    // The engine stops first, while m_server and m_listener still exist: members are destroyed
    // only after this body.
    StopEngine();
    ResetShellState();
}

// The greeting is pasted between single quotes into Lua source, so it must hold no single quote,
// backslash or line break.
void StartUpTest::WriteGame(const TempDir& tree, int resVersion, const std::string& motd,
                            const std::string& greeting) const {
    tree.Write("Resources/settings.txt", kSettings + m_extraSettings);
    tree.Write("Resources/config.txt", "CHANNEL_ID=1001\r\nAPK_VERSION=1.0.0\r\nRES_VERSION=" +
                                           std::to_string(resVersion) + "\r\n");
    tree.Write("Resources/econfig.txt", "k3yT3xt!");
    const std::vector<uint8_t> table = Tessel::DefaultI18nConfig::EncodeTable({{1, "正在解压 {0}"},
                                                                               {2, "解压完成"},
                                                                               {4, "更新失败 {0}"},
                                                                               {6, "提示"},
                                                                               {7, "更新失败"},
                                                                               {16, "正在下载"},
                                                                               {17, "{0} {1}"}});
    tree.Write("Resources/Default/Config/languageDefault.bytes",
               std::string(table.begin(), table.end()));
    // The loading screen of the sample game, so every dialog of the road is really shown.
    for (const char* folder : {"UI", "res_cn"}) {
        fs::copy(fs::path(TESSEL_DEMO_RESOURCES) / folder,
                 tree.File(std::string("Resources/") + folder), fs::copy_options::recursive);
    }
    tree.Write("Assets/Config/Motd/motd.txt", motd);
    // Main creates ROAD and the functions below set its fields, so Main has to run first:
    // assigning a field of a nil global is a Lua error. Flags go through tostring because
    // RoadValue returns strings only.
    tree.Write("Lua/Main.lua", "function Main() ROAD = { main = 'yes' } end\n");
    tree.Write("Lua/Logic/Game.lua",
               "Game = {}\n"
               "function Game.OnInitOK() ROAD.init = '" +
                   greeting +
                   "' end\n"
                   "function Game.OnSetAdv(adv) ROAD.adv = tostring(adv) end\n"
                   "function Game.OnApplicationPause(paused) ROAD.pause = tostring(paused) end\n");
    tree.Write("Lua/Logic/Network.lua",
               "Network = {}\nfunction Network.Start() ROAD.network = 'started' end\n"
               "function Network.OnSocket(code, packet) end\n"
               "function Network.Unload() end\n");
    tree.Write("Lua/Manager/PlatformManager.lua", "PlatformManager = {}\n");
}

void StartUpTest::PackPackage(int resVersion, int extraFiles) {
    TempDir tree;
    WriteGame(tree, resVersion, "hello from the package", "package");
    pack::PackAll(tree.Path(), m_package.Path());
    if (extraFiles > 0) {
        for (int i = 0; i < extraFiles; ++i) {
            m_package.Write("StreamingAssets/extra/file_" + std::to_string(i) + ".bin",
                            std::string(100 + i, static_cast<char>('a' + i % 26)));
        }
        // The extra files were added after PackAll, so the file list is written again to include
        // them.
        pack::WriteFileList(m_package.File("StreamingAssets"));
    }
}

std::string StartUpTest::BuildFolder(int resVersion) const {
    return m_work.File("build_" + std::to_string(resVersion));
}

// Packs a full build, then the archive that leads to it from the old one. With an empty `from` the
// old build is m_package, so PackPackage must have run before. For version 13 the archive is
// res_13.zip in the folder mounted at /res, and its entry is read from res_13.zip.json.
std::string StartUpTest::PackUpdate(int resVersion, const std::string& greeting,
                                    const std::string& signKeyFile, const std::string& from,
                                    size_t payloadBytes) {
    TempDir tree;
    WriteGame(tree, resVersion, "hello from version " + std::to_string(resVersion), greeting);
    const std::string build = BuildFolder(resVersion);
    pack::PackAll(tree.Path(), build);
    if (payloadBytes > 0) {
        std::string payload(payloadBytes, '\0');
        // A linear congruential generator on wrapping 32-bit arithmetic, seeded with the version,
        // so the bytes are the same in each run. Bits 16 to 23 are used because the lowest bits
        // repeat after a few steps. For version 13 the first state is 1460808642 and the first
        // byte 0x12.
        uint32_t state = static_cast<uint32_t>(resVersion);
        for (char& c : payload) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 16);
        }
        // The stream is a temporary that closes at the end of this statement, so the payload is
        // written out before the file list is made.
        std::ofstream(build + "/StreamingAssets/payload_" + std::to_string(resVersion) + ".bin",
                      std::ios::binary)
            .write(payload.data(), static_cast<std::streamsize>(payload.size()));
        pack::WriteFileList(build + "/StreamingAssets");
    }
    pack::UpdateOptions options;
    options.oldBuild = from.empty() ? m_package.Path() : from;
    options.newBuild = build;
    options.settingsFile = tree.File("Resources/settings.txt");
    options.url = m_server.Url("/res/");
    options.version = std::to_string(resVersion);
    options.out = m_work.File("archives/res_" + std::to_string(resVersion) + ".zip");
    options.signKeyFile = signKeyFile;
    pack::PackUpdate(options);
    return Tessel::Util::GetFileText(options.out + ".json");
}

// Puts the status back to 200 as well, so a test that wants an error must call AnswerStatus after
// Answer.
void StartUpTest::Answer(std::string json) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(json);
    m_status = 200;
}

void StartUpTest::AnswerStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

std::string StartUpTest::VersAnswer(const std::vector<std::string>& entries, bool isUpdate) {
    std::string vers;
    for (const std::string& entry : entries) {
        // Entries go in unchanged and must already be JSON: X and Y give [X,Y], no entries give an
        // empty array.
        vers += (vers.empty() ? "" : ",") + entry;
    }
    return std::string("{\"isUpdate\":") + (isUpdate ? "true" : "false") +
           ",\"appUrl\":\"http://127.0.0.1/new.apk\",\"vers\":[" + vers + "]}";
}

// May be called again in one test to restart: engine, statics and messages start afresh, while
// m_checks and m_lastQuery carry on.
void StartUpTest::Boot(engine::RuntimePlatform platform, engine::NetworkReachability network,
                       const std::string& checkPath) {
    StopEngine();
    ResetShellState();
    ForgetMessages();
    m_options.application.platform = platform;
    m_options.application.reachability = network;
    StartEngine();
    // The road's tests read messages and files, not pixels.
    engine::CanvasDrawing::Current().SetDrawsFrames(false);
    // The operator's override file points the client at the loopback server; it is read at
    // start, before an extraction deletes it.
    m_data.Write("framework/diyInfo.txt", "RES_URL=" + m_server.Url(checkPath) + "\n");
    auto recorder =
        std::make_shared<Recorder>([this](const std::string& name, const std::string& body) {
            std::lock_guard lock(m_mutex);
            m_messages.emplace_back(name, body);
        });
    // Registered before the scene is laid out, so messages sent during the layout are caught too.
    // The recorder is passed by reference; m_listener keeps it alive after this function returns.
    Tessel::Controller::Instance().RegisterViewCommand(*recorder, kLoadingMessages);
    m_listener = recorder;
    Tessel::LayOutBootScene();
}

void StartUpTest::InstallFresh() {
    PackPackage(12);
    Boot();
    ASSERT_TRUE(RunUntil([&] { return ScriptsStarted(); }));
}

bool StartUpTest::RunUntil(const std::function<bool()>& done, double limitSeconds) {
    constexpr double kFrame = 1.0 / 30.0;
    // The default 20 seconds make about 600 frames, and with the sleep at least 1.2 seconds of
    // real time. The last check after the loop lets a condition met in the final frame count.
    for (double elapsed = 0; elapsed < limitSeconds; elapsed += kFrame) {
        if (done()) {
            return true;
        }
        Step(kFrame);
        // Loopback transfers and worker threads run in real time beside the manual clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

void StartUpTest::RunFor(double seconds) {
    RunUntil([] { return false; }, seconds);
}

bool StartUpTest::ScriptsStarted() {
    // Game.OnInitOK sets init to the greeting, so a game packed with an empty greeting would never
    // count as started.
    return !RoadValue("init").empty();
}

std::string StartUpTest::RoadValue(const std::string& key) {
    auto* lua =
        Tessel::AppFacade::Instance().GetManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
    // Tests may poll before the Lua state is open. That case, an unset field and a value that is
    // not a string all give empty text.
    if (!lua || !lua->GetState() || !lua->GetState()->IsOpen()) {
        return {};
    }
    lua::Value value = lua->GetState()->GetGlobal("ROAD." + key);
    return value.GetType() == lua::Value::Type::String ? value.AsString() : std::string();
}

std::vector<std::string> StartUpTest::Messages(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> bodies;
    for (const auto& [messageName, body] : m_messages) {
        if (messageName == name) {
            bodies.push_back(body);
        }
    }
    return bodies;
}

void StartUpTest::ForgetMessages() {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

std::string StartUpTest::StoredVersion() const {
    // Only the first line counts; if the file is missing, the read fails and the result is empty.
    std::ifstream in(Tessel::Util::DataPath() + "version.txt");
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace tessel_test
