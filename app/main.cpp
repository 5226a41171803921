#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/exec.h"
#include "app/loading_mirror.h"
#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/render/png_file.h"
#include "engine/ui/canvas_drawing.h"
#include "frame/facade.h"

namespace {

// Writes each screenshot in the render phase of its frame, once the UI is drawn. Returns false
// when one could not be written or its frame never came.
class ScreenshotWriter {
  public:
    ScreenshotWriter(engine::Engine& engine, const std::vector<Tessel::app::Screenshot>& shots)
        : m_shots(shots) {
        if (m_shots.empty()) {
            return;
        }
        // Made first, so the UI drawing's render hook runs before this one.
        engine::CanvasDrawing::Current();
        engine.AddFrameHook(engine::FramePhase::Render, [this] { WriteDue(); });
    }

    bool Finish() const {
        bool ok = m_failed == 0;
        for (const Tessel::app::Screenshot& shot : m_shots) {
            if (shot.frame > m_frame) {
                std::fprintf(stderr, "tessel: no screenshot %s: the run ended after frame %ld\n",
                             shot.path.c_str(), m_frame);
                ok = false;
            }
        }
        return ok;
    }

  private:
    void WriteDue() {
        ++m_frame;
        for (const Tessel::app::Screenshot& shot : m_shots) {
            if (shot.frame != m_frame) {
                continue;
            }
            try {
                engine::WritePngFile(engine::CanvasDrawing::Current().FrameBuffer(), shot.path);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "tessel: screenshot %s: %s\n", shot.path.c_str(),
                             error.what());
                ++m_failed;
            }
        }
    }

    std::vector<Tessel::app::Screenshot> m_shots;
    long m_frame = 0;
    int m_failed = 0;
};

}  // namespace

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
            Tessel::app::LayOutBootScene();
            Tessel::app::InstallRestartHandler();
            Tessel::app::LoadingMirror mirror(std::cout, isatty(STDOUT_FILENO) == 1,
                                              options.dialog);
            mirror.Attach(engine);
            ScreenshotWriter screenshots(engine, options.screenshots);
            exitCode = engine.Run({.frames = options.frames, .seconds = options.seconds});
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
