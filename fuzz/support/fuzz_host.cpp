/*
 * Sets up the folders and the engine that the fuzz targets share within one process, and gives
 * them helpers for files and for stopping the run. The folders must exist before the engine is
 * made, since its options point at two of them. At the end the engine goes first and the folders
 * after it.
 */
#include "fuzz/support/fuzz_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "fuzz/support/fuzz_input.h"

namespace tessel_fuzz {

namespace fs = std::filesystem;

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz target broke a promise: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

struct FuzzHost::EngineHolder {
    std::unique_ptr<engine::Engine> engine;
};

FuzzHost& FuzzHost::Get() {
    static FuzzHost host;
    return host;
}

FuzzHost::FuzzHost() : m_engine(new EngineHolder) {
    // The process id keeps runs side by side out of each other's folders. Ids are reused, so
    // whatever an earlier process left under the same name is removed first.
    m_root = (fs::temp_directory_path() / ("tessel-fuzz-" + std::to_string(::getpid()))).string();
    fs::remove_all(m_root);
    m_package = m_root + "/package";
    m_data = m_root + "/data";
    m_scratch = m_root + "/scratch";
    for (const auto& folder : {m_package, m_data, m_scratch}) {
        fs::create_directories(folder);
    }
    // The silent sink is set before the engine is made, so that messages from its construction are
    // dropped too.
    if (std::getenv("TESSEL_FUZZ_LOG") == nullptr) {
        engine::Debug::SetSink([](engine::LogType, std::string_view) {});
    }
    engine::EngineOptions options;
    options.manualClock = true;
    options.application.packagePath = m_package;
    options.application.persistentDataPath = m_data;
    m_engine->engine = std::make_unique<engine::Engine>(options);
}

FuzzHost::~FuzzHost() {
    m_engine->engine.reset();
    delete m_engine;
    std::error_code ignored;
    // The error_code form reports a failed removal without throwing, which would end the process
    // from inside a destructor.
    fs::remove_all(m_root, ignored);
}

void FuzzHost::WriteFile(const std::string& path, std::string_view content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void FuzzHost::EmptyFolder(const std::string& folder) {
    // With an error_code, a folder that does not exist gives an empty loop and no exception;
    // create_directories below then makes it.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        fs::remove_all(entry.path(), error);
    }
    fs::create_directories(folder);
}

void FuzzHost::Step() {
    m_engine->engine->Step(1.0 / 30.0);
}

}  // namespace tessel_fuzz
