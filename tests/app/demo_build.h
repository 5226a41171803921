#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace devserver {
class WebServer;
}

namespace tessel_test {

// Runs the real tessel-pack with `arguments`; a run that fails is a fatal test failure.
void Pack(const std::vector<std::string>& arguments);

// Copies each of `parts` (folders below demo/, e.g. "Resources" or "Resources/UI") to the same
// place below `destination`.
void CopyDemo(const std::string& destination, std::initializer_list<const char*> parts);

// Writes the demo's text table to Resources/Default/Config/languageDefault.bytes below `source`,
// packed from demo/texts.json as the game team's build does.
void PackDemoTexts(const std::string& source);

// Two versions of a game in one temporary folder, packed by the real tessel-pack the way an update
// is built, and the development server's web side (in this process, on free ports) serving the
// update archive and the release file:
//   source/v1, source/v2   the game's sources, written by the test
//   package                the application package, built from version 1
//   build-v2               the whole build of version 2
//   dist/res_2.zip         the update archive from version 1 to 2, named by release.json
class TwoVersionBuild {
  public:
    TwoVersionBuild();
    ~TwoVersionBuild();
    TwoVersionBuild(const TwoVersionBuild&) = delete;
    TwoVersionBuild& operator=(const TwoVersionBuild&) = delete;

    const TempDir& Work() const { return m_work; }
    const devserver::WebServer& Web() const { return *m_web; }
    // The source folder of version 1 or 2.
    std::string Source(int version) const;
    std::string Package() const { return m_work.File("package"); }
    std::string Build() const { return m_work.File("build-v2"); }

    // Packs the package, the build of version 2 and the update archive (with the settings of
    // version 1 and the web side's /res/ as its address). Stops at the first failing run, a fatal
    // test failure.
    void PackAll() const;
    // Writes release.json: application version 1.0.0 downloadable from `appUrl`, and the update.
    void WriteRelease(const std::string& appUrl) const;

  private:
    TempDir m_work;
    std::unique_ptr<devserver::WebServer> m_web;
};

}  // namespace tessel_test
