/*
 * Builds a chain of game versions in a temporary folder by running the packer as a child process.
 * The constructor starts the web server first because PackAll passes its address to the update
 * runs. Every source folder must be filled before PackAll; WriteRelease only writes the archive
 * names and does not look at the files.
 */
#include "tests/app/demo_build.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tools/devserver/web_server.h"

namespace tessel_test {

namespace fs = std::filesystem;

void Pack(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TESSEL_PACK_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto run = RunProcess(argv);
    // A failure ends only Pack, not its caller, which has to ask HasFatalFailure before going on.
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

void CopyDemo(const std::string& destination, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        const fs::path target = fs::path(destination) / part;
        // Only the parent is made: for "Resources/UI" that is Resources, and the copy creates UI
        // itself. A file already at the target makes the copy throw, as overwriting is not
        // requested.
        fs::create_directories(target.parent_path());
        fs::copy(fs::path(TESSEL_DEMO_DIR) / part, target, fs::copy_options::recursive);
    }
}

void PackDemoTexts(const std::string& source) {
    Pack({"texts", "--out", source + "/Resources/Default/Config/languageDefault.bytes",
          std::string(TESSEL_DEMO_DIR) + "/texts.json"});
}

UpdateBuild::UpdateBuild(int newest) : m_newest(newest) {
    fs::create_directories(m_work.File("dist"));
    devserver::WebServerOptions options;
    // Port 0 lets the system choose a free port, so the real address has to come from WebUrl.
    options.webPort = 0;
    options.reportPort = 0;
    options.releaseFile = m_work.File("release.json");
    options.archiveFolder = m_work.File("dist");
    options.log = [](const std::string&) {};
    m_web = std::make_unique<devserver::WebServer>(std::move(options));
}

// Defined here, where WebServer is a complete type, because unique_ptr needs that to delete it.
UpdateBuild::~UpdateBuild() = default;

std::string UpdateBuild::Source(int version) const {
    return m_work.File("source/v" + std::to_string(version));
}

std::string UpdateBuild::Build(int version) const {
    return m_work.File("build-v" + std::to_string(version));
}

void UpdateBuild::PackAll() const {
    std::vector<std::vector<std::string>> runs = {
        {"all", "--source", Source(1), "--out", Package()}};
    for (int version = 2; version <= m_newest; ++version) {
        const std::string number = std::to_string(version);
        runs.push_back({"all", "--source", Source(version), "--out", Build(version)});
        // An update reads two finished builds, hence the order. For newest 3 the runs are package,
        // build 2, package to 2, build 3, 2 to 3.
        runs.push_back({"update", "--old", version == 2 ? Package() : Build(version - 1), "--new",
                        Build(version), "--settings", Source(1) + "/Resources/settings.txt",
                        "--url", m_web->WebUrl("/res/"), "--version", number, "--out",
                        m_work.File("dist/res_" + number + ".zip")});
    }
    for (const std::vector<std::string>& run : runs) {
        Pack(run);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

void UpdateBuild::WriteRelease(const std::string& appUrl) const {
    std::string archives;
    for (int version = 2; version <= m_newest; ++version) {
        // For newest 3 this gives "dist/res_2.zip.json", "dist/res_3.zip.json".
        archives += (archives.empty() ? "\"" : ", \"") + std::string("dist/res_") +
                    std::to_string(version) + ".zip.json\"";
    }
    m_work.Write("release.json", R"({"appVersion": "1.0.0", "appUrl": ")" + appUrl +
                                     R"(", "archives": [)" + archives + "]}");
}

}  // namespace tessel_test
