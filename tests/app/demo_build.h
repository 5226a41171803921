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

// Versions of a game in one temporary folder, packed by the real tessel-pack the way updates are
// built, and the development server's web side (in this process, on free ports) serving the
// update archives and the release file:
//   source/v1 ... source/vN   the game's sources, written by the test
//   package                   the application package, built from version 1
//   build-v2 ... build-vN     the whole build of each later version
//   dist/res_2.zip ...        the update archive from each version to the next, all listed by
//                             release.json
class UpdateBuild {
  public:
    // Versions 1 to `newest`, at least 2.
    explicit UpdateBuild(int newest = 2);
    ~UpdateBuild();
    UpdateBuild(const UpdateBuild&) = delete;
    UpdateBuild& operator=(const UpdateBuild&) = delete;

    const TempDir& Work() const { return m_work; }
    const devserver::WebServer& Web() const { return *m_web; }
    // The source folder of a version.
    std::string Source(int version) const;
    std::string Package() const { return m_work.File("package"); }
    // The build of a later version.
    std::string Build(int version) const;

    // Packs the package, the build of every later version and the archive from each version to
    // the next (with the settings of version 1 and the web side's /res/ as its address). Stops at
    // the first failing run, a fatal test failure.
    void PackAll() const;
    // Writes release.json: application version 1.0.0 downloadable from `appUrl`, and the updates.
    void WriteRelease(const std::string& appUrl) const;

  private:
    int m_newest;
    TempDir m_work;
    std::unique_ptr<devserver::WebServer> m_web;
};

}  // namespace tessel_test
