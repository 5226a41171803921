#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "frame/message.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace tessel_test {

// A game packaged with the real packaging tool, a web-configuration server with archives on
// loopback, and the boot scene of the shell on the manual clock. The game's scripts record what
// the shell called in the global table `ROAD`.
class StartUpTest : public EngineTest {
  protected:
    StartUpTest();
    ~StartUpTest() override;

    // The game's source tree at resource version `resVersion`, with `motd` as the text of its
    // asset and `greeting` as what Logic/Game.lua reports.
    void WriteGame(const TempDir& tree, int resVersion, const std::string& motd,
                   const std::string& greeting) const;
    // Packs the game into the application package folder, with `extraFiles` more files in the
    // package's file list.
    void PackPackage(int resVersion = 12, int extraFiles = 0);
    // Packs a build at `resVersion` and its update archive against `from` (a build folder; the
    // package when empty), with `payloadBytes` of incompressible data in one more file; returns
    // the archive's entry (the JSON object the version check lists). The build is in
    // BuildFolder(resVersion).
    std::string PackUpdate(int resVersion, const std::string& greeting,
                           const std::string& signKeyFile = {}, const std::string& from = {},
                           size_t payloadBytes = 0);
    std::string BuildFolder(int resVersion) const;

    // What the version check answers: a JSON text, or an HTTP status.
    void Answer(std::string json);
    void AnswerStatus(int status);
    // The answer with these entries in "vers".
    static std::string VersAnswer(const std::vector<std::string>& entries, bool isUpdate = false);

    // Lays out the boot scene as the app does, with the given platform and network; the version
    // check goes to `checkPath` of the loopback server.
    void Boot(engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer,
              engine::NetworkReachability network =
                  engine::NetworkReachability::ReachableViaLocalAreaNetwork,
              const std::string& checkPath = "/");
    // Packs the package at version 12 and runs a first start to the scripts.
    void InstallFresh();
    // Runs frames until `done` holds or `limitSeconds` of game time passed; each frame also
    // gives the loopback peers a moment, so real transfers finish in few frames of game time.
    bool RunUntil(const std::function<bool()>& done, double limitSeconds = 20);
    // Runs frames for `seconds` of game time.
    void RunFor(double seconds);

    bool ScriptsStarted();
    std::string RoadValue(const std::string& key);
    // The bus messages the loading screen would see, in order, with their bodies as text.
    std::vector<std::string> Messages(const std::string& name) const;
    bool Saw(const std::string& name) const { return !Messages(name).empty(); }
    void ForgetMessages();
    std::string StoredVersion() const;

    TempDir m_work;
    // Further lines of the game's build settings.
    std::string m_extraSettings;
    HttpServer m_server;
    std::atomic<int> m_checks{0};
    // The version check answers only once the server is released.
    std::atomic<bool> m_stallChecks{false};
    std::string m_lastQuery;

  private:
    mutable std::mutex m_mutex;
    std::string m_answer;
    int m_status = 200;
    std::vector<std::pair<std::string, std::string>> m_messages;
    std::shared_ptr<void> m_listener;
};

}  // namespace tessel_test
