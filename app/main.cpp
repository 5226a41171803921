/*
 * Parses the command line, then either hands over to the script runner or boots the shell and
 * drives frames until the run ends. The shell's helpers hook into the engine before the loop
 * starts and live in the same inner block as the engine. Exit status 2 stands for a bad command
 * line or a window that cannot open, and 1 for an exception or an incomplete set of screenshots.
 */
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/exec.h"
#include "app/loading_mirror.h"
#include "app/options.h"
#include "app/screenshot_writer.h"
#include "app/scripted_input.h"
#include "engine/core/engine.h"
#include "engine/platform/desktop_window.h"
#include "frame/facade.h"

int main(int argc, char** argv) {
    Tessel::app::Options options;
    try {
        options = Tessel::app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessel: %s\n%s", error.what(), Tessel::app::Usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(Tessel::app::Usage().c_str(), stdout);
        return 0;
    }
    // Both exec paths create their own engine, so this branch comes before the one below is built.
    if (options.command == "exec") {
        return options.annotations.empty() ? Tessel::app::RunScript(options)
                                           : Tessel::app::EmitAnnotations(options);
    }
    try {
        int exitCode = 0;
        {
            engine::EngineOptions engineOptions;
            engineOptions.application = options.application;
            engine::Engine engine(engineOptions);
            // Declared after the engine and so destroyed before it, like the mirror, the
            // screenshot writer and the input further down.
            std::optional<engine::DesktopWindow> window;
            if (options.window) {
                try {
                    window.emplace(engine);
                } catch (const engine::WindowError& error) {
                    std::fprintf(stderr, "tessel: --window: %s\n", error.what());
                    return 2;
                }
            }
            Tessel::app::LayOutBootScene();
            Tessel::app::InstallRestartHandler();
            Tessel::app::LoadingMirror mirror(std::cout, isatty(STDOUT_FILENO) == 1,
                                              options.dialog);
            mirror.Attach(engine);
            Tessel::app::ScreenshotWriter screenshots(engine, options.screenshots, std::cerr);
            Tessel::app::ScriptedInput input(engine, options.gestures);
            exitCode = engine.Run({.frames = options.frames, .seconds = options.seconds});
            // Screenshots are settled while the writer still exists. A missing one turns only a
            // successful status into 1; a nonzero status from the run is kept.
            if (!screenshots.Finish() && exitCode == 0) {
                exitCode = 1;
            }
        }
        // Only once the engine has destroyed the managers: their last hooks still use the facade.
        Tessel::AppFacade::Reset();
        return exitCode;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessel: %s\n", error.what());
        return 1;
    }
}
