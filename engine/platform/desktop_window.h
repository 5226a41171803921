#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

// A desktop window that cannot be opened: no display, or the window system refused it.
class WindowError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The desktop window for game teams: it shows every frame the UI drawing renders and turns the
// mouse into pointer input. One window pixel is one frame-buffer pixel (no high-DPI scaling), and
// the window follows the screen size. Events are read at the beginning of every frame: the left
// button is pointer 0, the right 1, the middle 2; pointer 0 follows the cursor with or without a
// button down (hovering), the others while their button is held; the wheel scrolls pointer 0.
// Gaining and losing focus are the application's focus changes, minimising and restoring its
// pause and resume. Closing the window quits the application. One exists at a time, on the main
// thread, and it must go before its engine.
class DesktopWindow {
  public:
    // Opens the window at the screen size. Throws WindowError when it cannot be opened.
    explicit DesktopWindow(Engine& engine);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

  private:
    void ReadEvents();
    void Handle(const SDL_Event& event);
    void Present();
    // Window pixel coordinates (y down) to a screen position (y up) at the pixel's centre.
    Vector2 ScreenPosition(int x, int y) const;

    Engine& m_engine;
    SDL_Window* m_window = nullptr;
    std::vector<Engine::HookId> m_hooks;
    int m_frameHeight = 0;         // of the frame last shown
    std::uint32_t m_heldMask = 0;  // bit n: pointer n's button is down
    bool m_surfaceFailed = false;  // logged once
};

}  // namespace engine
