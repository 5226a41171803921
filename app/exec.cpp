#include "app/exec.h"

#include <optional>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/manager_name.h"
#include "lua/annotations.h"
#include "lua/error.h"
#include "script/lua_manager.h"

namespace Tessel::app {
namespace {

void PrintScriptError(const lua::Error& error) {
    std::fprintf(stderr, "tessel: %s\n", error.Message().c_str());
    if (!error.Traceback().empty()) {
        std::fprintf(stderr, "%s\n", error.Traceback().c_str());
    }
}

// Boots the application frame with every manager registered, the start-up driver held back.
LuaManager& BootScriptHost() {
    engine::GameObject::Create("GameManager");
    AppFacade& facade = AppFacade::Instance();
    facade.StartUp();
    // The script is the entry point: the start-up road (version check, extraction, script
    // bundle) must not begin.
    if (auto* driver = facade.GetManager<GameManager>(ManagerName::Game)) {
        driver->SetEnabled(false);
    }
    auto* host = facade.GetManager<LuaManager>(ManagerName::Lua);
    if (!host || !host->GetState()) {
        throw std::runtime_error("the script host was not registered");
    }
    return *host;
}

}  // namespace

int EmitAnnotations(const Options& options) {
    engine::EngineOptions engineOptions;
    engineOptions.application = options.application;
    std::optional<engine::Engine> engine(std::in_place, engineOptions);
    int exitCode = 0;
    try {
        std::string stubs = lua::EmitAnnotations(*BootScriptHost().GetState());
        std::ofstream out(options.annotations, std::ios::binary | std::ios::trunc);
        out << stubs;
        out.close();
        if (!out) {
            throw std::runtime_error("cannot write " + options.annotations);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessel: %s\n", error.what());
        exitCode = 1;
    }
    // The managers' last hooks still use the facade: it goes after the engine.
    engine.reset();
    AppFacade::Reset();
    return exitCode;
}

int RunScript(const Options& options) {
    engine::EngineOptions engineOptions;
    engineOptions.application = options.application;
    std::optional<engine::Engine> engine(std::in_place, engineOptions);

    // An error that escapes a hook or a routine (a script callback's, for instance) is logged
    // by the engine as an exception; for a script run that ends the run.
    std::atomic<bool> failed = false;
    engine::LogSink previous = engine::Debug::SetSink({});
    engine::Debug::SetSink([&failed, previous](engine::LogType type, std::string_view message) {
        if (previous) {
            previous(type, message);
        } else {
            std::FILE* out = type == engine::LogType::Log ? stdout : stderr;
            std::fprintf(out, "%.*s\n", static_cast<int>(message.size()), message.data());
        }
        if (type == engine::LogType::Exception && !failed.exchange(true)) {
            engine::Application::Quit(1);
        }
    });

    int exitCode = 0;
    try {
        LuaManager& host = BootScriptHost();
        host.StartScript(options.script);
        if (!engine::Application::IsQuitRequested()) {
            exitCode = engine->Run({.frames = options.frames, .seconds = options.seconds});
        } else {
            exitCode = engine::Application::ExitCode();
        }
        if (failed) {
            exitCode = exitCode == 0 ? 1 : exitCode;
        }
    } catch (const lua::Error& error) {
        PrintScriptError(error);
        exitCode = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessel: %s\n", error.what());
        exitCode = 1;
    }
    engine.reset();
    AppFacade::Reset();
    engine::Debug::SetSink(previous);
    return exitCode;
}

}  // namespace Tessel::app
