#include "engine/platform/desktop_window.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/render/render_texture.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/pointer_input.h"

namespace engine {
namespace {

constexpr int kNoPointer = -1;

int PointerOfButton(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return kNoPointer;
    }
}

}  // namespace

DesktopWindow::DesktopWindow(Engine& engine) : m_engine(engine) {
    // The application keeps its own signal handling; SDL would turn SIGINT into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that focuses the window is a click too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window system's own framebuffer takes the frame as it is: no GPU texture in between
    // (whose setup would also replace the window once it is shown).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw WindowError(std::string("no window can be opened: ") + SDL_GetError());
    }
    // Without a display SDL falls back to drivers whose windows nobody sees.
    std::string_view driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy") {
        SDL_Quit();
        throw WindowError("no window can be opened: no display answers (DISPLAY, WAYLAND_DISPLAY)");
    }
    int width = std::max(1, Screen::Width());
    int height = std::max(1, Screen::Height());
    // Without SDL_WINDOW_ALLOW_HIGHDPI the window's size is its size in pixels of the window
    // system, so every frame-buffer pixel is one window pixel.
    m_window = SDL_CreateWindow("Tessel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                height, SDL_WINDOW_SHOWN);
    if (!m_window) {
        std::string reason = SDL_GetError();
        SDL_Quit();
        throw WindowError("the window cannot be opened: " + reason);
    }
    m_frameHeight = height;
    // Made first, so their hooks run before these: the drawing's render hook draws the frame
    // this one shows, and the input's begin-frame hook drops stale input before this one feeds.
    CanvasDrawing::Current();
    PointerInput::Current();
    m_hooks.push_back(engine.AddFrameHook(FramePhase::BeginFrame, [this] { ReadEvents(); }));
    m_hooks.push_back(engine.AddFrameHook(FramePhase::Render, [this] { Present(); }));
}

DesktopWindow::~DesktopWindow() {
    for (Engine::HookId hook : m_hooks) {
        m_engine.RemoveFrameHook(hook);
    }
    SDL_DestroyWindow(m_window);
    SDL_Quit();
}

void DesktopWindow::ReadEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
        Handle(event);
    }
}

void DesktopWindow::Handle(const SDL_Event& event) {
    PointerInput& input = PointerInput::Current();
    switch (event.type) {
        case SDL_QUIT:
            Application::Quit();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int pointer = PointerOfButton(event.button.button);
            if (pointer == kNoPointer) {
                break;
            }
            Vector2 at = ScreenPosition(event.button.x, event.button.y);
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                m_heldMask |= 1u << pointer;
                input.Press(at, pointer);
            } else {
                m_heldMask &= ~(1u << pointer);
                input.Release(at, pointer);
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            Vector2 at = ScreenPosition(event.motion.x, event.motion.y);
            input.Move(at, 0);
            for (int pointer = 1; pointer <= 2; ++pointer) {
                if ((m_heldMask & (1u << pointer)) != 0) {
                    input.Move(at, pointer);
                }
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            float direction = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            input.Scroll(ScreenPosition(event.wheel.mouseX, event.wheel.mouseY),
                         {event.wheel.preciseX * direction, event.wheel.preciseY * direction}, 0);
            break;
        }
        case SDL_WINDOWEVENT:
            // A phone's app loses focus when something covers it and pauses when it goes to the
            // background; a desktop window's focus and minimising stand for the two.
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    m_engine.NotifyApplicationFocus(event.window.event ==
                                                    SDL_WINDOWEVENT_FOCUS_GAINED);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                    m_engine.NotifyApplicationPause(event.window.event ==
                                                    SDL_WINDOWEVENT_MINIMIZED);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

void DesktopWindow::Present() {
    const RenderTexture& frame = CanvasDrawing::Current().FrameBuffer();
    int width = frame.Width();
    int height = frame.Height();
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
    if (windowWidth != width || windowHeight != height) {
        // The screen was resized.
        SDL_SetWindowSize(m_window, width, height);
    }
    m_frameHeight = height;
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (!surface) {
        if (!m_surfaceFailed) {
            Debug::LogError(std::string("the window shows no frames: ") + SDL_GetError());
            m_surfaceFailed = true;
        }
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    // The frame buffer's rows run from the bottom, the window's from the top. While a resize is
    // on its way the two may differ in size: the frame is drawn from the top-left corner, as
    // pointer positions are read.
    int columns = std::min(width, surface->w);
    int rows = std::min(height, surface->h);
    const std::uint8_t* pixels = frame.Pixels().data();
    auto* target = static_cast<std::uint8_t*>(surface->pixels);
    for (int row = 0; row < rows; ++row) {
        SDL_ConvertPixels(columns, 1, SDL_PIXELFORMAT_RGBA32,
                          pixels + static_cast<size_t>(height - 1 - row) * width * 4, width * 4,
                          surface->format->format,
                          target + static_cast<size_t>(row) * surface->pitch, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurface(m_window);
}

Vector2 DesktopWindow::ScreenPosition(int x, int y) const {
    return {static_cast<float>(x) + 0.5f, static_cast<float>(m_frameHeight - y) - 0.5f};
}

}  // namespace engine
