#pragma once

#include <optional>
#include <ostream>

#include "app/options.h"
#include "frame/loading_manager.h"

namespace engine {
class Engine;
}

namespace Tessel::app {

// Mirrors the loading screen in the terminal, so a headless run shows it in its log and a windowed
// one tells its texts, which the window does not draw yet. Every
// frame it reads what the panel shows and prints what changed: on a terminal one progress line
// redrawn in place, otherwise a plain line whenever a text changes, so a log stays readable.
// Every dialog is printed when it appears; with a confirm or cancel answer that button is
// pressed a frame later, so a scripted run never hangs on a dialog. Once the panel is gone it
// prints nothing (until a restarted shell brings a new one).
class LoadingMirror {
  public:
    LoadingMirror(std::ostream& out, bool terminal, DialogAnswer answer);
    // Leaves the frame loop and ends an open progress line.
    ~LoadingMirror();
    LoadingMirror(const LoadingMirror&) = delete;
    LoadingMirror& operator=(const LoadingMirror&) = delete;

    // Runs Frame() at the end of every frame of `engine`, after the canvas is rebuilt.
    void Attach(engine::Engine& engine);
    // One look at the panel of the loading manager on the object "GameManager".
    void Frame();

  private:
    void PrintProgress(const LoadingManager::Display& display);
    void PrintDialog(const LoadingManager::Display& display);
    void Answer(LoadingManager& manager, const LoadingManager::Display& display);
    void EndLine();

    std::ostream& m_out;
    bool m_terminal;
    DialogAnswer m_answer;
    std::optional<int> m_hook;
    std::optional<LoadingManager::Display> m_last;
    bool m_lineOpen = false;  // a progress line waits to be redrawn (terminal only)
    long m_frame = 0;
    long m_dialogFrame = 0;  // the frame the dialog on screen appeared in
    bool m_dialogAnswered = false;
};

}  // namespace Tessel::app
