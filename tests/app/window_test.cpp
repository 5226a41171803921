#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/platform/desktop_window.h"
#include "engine/render/png_file.h"
#include "engine/ui/canvas_drawing.h"
#include "engine/ui/pointer_input.h"
#include "tests/app/demo_build.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using engine::Color32;

// Writes down the application's focus changes as they reach behaviours.
struct FocusLog : engine::Behaviour {
    std::vector<bool> changes;
    void OnApplicationFocus(bool focused) override { changes.push_back(focused); }
};
using std::chrono::milliseconds;
using tessel_test::BackgroundProcess;

bool WaitFor(const std::function<bool()>& ready, milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Xlib's default handler ends the process on a protocol error (a window that went away).
int KeepGoingOnXErrors(Display*, XErrorEvent*) {
    return 0;
}

// An X server of the test's own: Xvfb on the first free display number, which it picks and names
// itself once it takes connections, and a client connection to it.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const std::string& logFile)
        : m_logFile(logFile),
          m_server({TESSEL_XVFB, "-displayfd", "1", "-screen", "0", "1400x1000x24", "-nolisten",
                    "tcp", "-noreset"},
                   logFile) {
        WaitFor([this] { return ReadNumber(); }, milliseconds(5000));
        if (m_name.empty()) {
            throw std::runtime_error("Xvfb named no display:\n" + ReadFile(m_logFile));
        }
        XSetErrorHandler(KeepGoingOnXErrors);
        m_display = XOpenDisplay(m_name.c_str());
        if (!m_display) {
            throw std::runtime_error("cannot connect to Xvfb on " + m_name);
        }
    }
    ~VirtualDisplay() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
        m_server.Signal(SIGTERM);
        m_server.Wait(milliseconds(2000));
    }

    const std::string& Name() const { return m_name; }
    Display* X() const { return m_display; }

    // The viewable top-level window titled `title`, if there is one.
    std::optional<Window> FindWindow(const std::string& title) const {
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (XQueryTree(m_display, root, &root, &parent, &children, &count) == 0) {
            return found;
        }
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(m_display, children[i], &name) != 0 && name && title == name &&
                XGetWindowAttributes(m_display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(name);
        }
        XFree(children);
        return found;
    }

    XWindowAttributes Attributes(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, window, &attributes);
        return attributes;
    }

    // What the X server shows of `window`, as an image with rows from the bottom.
    std::shared_ptr<engine::Texture2D> Capture(Window window) const {
        XWindowAttributes attributes = Attributes(window);
        XImage* image = XGetImage(m_display, window, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (!image) {
            throw std::runtime_error("the window cannot be read");
        }
        auto picture =
            std::make_shared<engine::Texture2D>("capture", attributes.width, attributes.height);
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                picture->SetPixel(
                    x, attributes.height - 1 - y,
                    {Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                     Channel(pixel, image->blue_mask), 255});
            }
        }
        XDestroyImage(image);
        return picture;
    }

    // A left click injected at window pixel (x, y), y from the top.
    void Click(Window window, int x, int y) const {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rootX, &rootY,
                              &child);
        XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }

    // What a window manager sends when the user closes the window.
    void AskToClose(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XSync(m_display, False);
    }

  private:
    static std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<std::uint8_t>(((pixel >> shift) & mask) * 255 / mask);
    }

    // The display number is the first line that is only digits (the log shares the file).
    bool ReadNumber() {
        std::istringstream log(ReadFile(m_logFile));
        std::string line;
        while (std::getline(log, line)) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos &&
                log.good()) {
                m_name = ":" + line;
                return true;
            }
        }
        return false;
    }

    std::string m_logFile;
    BackgroundProcess m_server;
    std::string m_name;
    Display* m_display = nullptr;
};

// Every case runs the app against a fresh Xvfb and ends it well within CTest's limit: a run that
// hangs is killed and fails.
class WindowRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string(TESSEL_XVFB).empty()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
        }
        m_display = std::make_unique<VirtualDisplay>(m_out.File("xvfb.log"));
        int major = 0, minor = 0, event = 0, error = 0;
        ASSERT_TRUE(XTestQueryExtension(m_display->X(), &event, &error, &major, &minor));
    }

    // `tessel run --window` with `arguments` on the test's display.
    void Start(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "DISPLAY=" + m_display->Name(),
                                         "SDL_VIDEODRIVER=x11",
                                         TESSEL_BINARY,
                                         "run",
                                         "--window",
                                         "--package",
                                         m_package.Path(),
                                         "--data",
                                         m_data.Path()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        m_app = std::make_unique<BackgroundProcess>(argv, m_out.File("app.log"));
    }

    std::string AppLog() const { return ReadFile(m_out.File("app.log")); }

    // The window once it is shown; 0 (and a failure) when the app ends or 5 s pass first.
    Window AppWindow() {
        std::optional<Window> window;
        WaitFor(
            [&] {
                window = m_display->FindWindow("Tessel");
                return window.has_value() || (m_app && !m_app->Running());
            },
            milliseconds(5000));
        if (!window) {
            ADD_FAILURE() << "no window was shown:\n" << (m_app ? AppLog() : "");
            return 0;
        }
        return *window;
    }

    tessel_test::TempDir m_package, m_data, m_out;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<BackgroundProcess> m_app;
};

// A still picture for a phone screen: a 2x2 texture (red and green below, blue and white above)
// stretched over a square near the lower-left corner, and an orange block near the top right.
constexpr const char* kPanel = R"({"root": {
  "name": "LoadingPanel",
  "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
  "children": [
    {"name": "quads", "components": [
      {"type": "RectTransform", "settings": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "sizeDelta": [120, 120], "anchoredPosition": [20, 20]}},
      {"type": "RawImage", "settings": {"texture": {"$asset": "gfx/quads", "type": "Texture2D"}}}]},
    {"name": "block", "components": [
      {"type": "RectTransform", "settings": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "sizeDelta": [100, 150], "anchoredPosition": [180, 300]}},
      {"type": "Image", "settings": {"color": [1, 0.6, 0, 1]}}]}
  ]}})";

TEST_F(WindowRun, ShowsTheFramesTheScreenshotsHaveAndQuitsWhenClosed) {
    std::vector<std::uint8_t> rgba;
    for (Color32 c : {Color32{255, 0, 0, 255}, Color32{0, 255, 0, 255}, Color32{0, 0, 255, 255},
                      Color32{255, 255, 255, 255}}) {
        rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    }
    m_package.Write("Resources/gfx/quads.png", engine::Texture2D::EncodePng(2, 2, rgba));
    m_package.Write("Resources/UI/LoadingPanel.prefab.json", kPanel);
    std::string shot = m_out.File("shot.png");
    // No frame limit: only closing the window ends this run.
    Start({"--screen", "320x480", "--screenshot", shot, "--at-frame", "3"});

    Window window = AppWindow();
    ASSERT_NE(window, 0u);
    // The screenshot is written after the window has shown its frame; the picture stands still.
    std::shared_ptr<engine::Texture2D> screenshot;
    WaitFor(
        [&] {
            try {
                screenshot = engine::ReadPngFile(shot);
            } catch (const std::exception&) {
                return !m_app->Running();
            }
            return true;
        },
        milliseconds(5000));
    ASSERT_TRUE(screenshot) << AppLog();
    XWindowAttributes attributes = m_display->Attributes(window);
    ASSERT_EQ(attributes.width, 320) << AppLog();
    ASSERT_EQ(attributes.height, 480);
    std::shared_ptr<engine::Texture2D> shown = m_display->Capture(window);
    ASSERT_EQ(screenshot->Width(), 320);
    ASSERT_EQ(screenshot->Height(), 480);

    struct Probe {
        const char* what;
        int x, y;  // from the lower-left corner
        Color32 expected;
    };
    const std::vector<Probe> probes = {
        {"the texture's lower-left texel", 25, 25, {255, 0, 0, 255}},
        {"the texture's lower-right texel", 135, 25, {0, 255, 0, 255}},
        {"the texture's upper-left texel", 25, 135, {0, 0, 255, 255}},
        {"the texture's upper-right texel", 135, 135, {255, 255, 255, 255}},
        {"the block's lowest row", 230, 300, {255, 153, 0, 255}},
        {"below the block", 230, 299, {0, 0, 0, 255}},
        {"the block's top row", 230, 449, {255, 153, 0, 255}},
        {"above the block", 230, 450, {0, 0, 0, 255}},
        {"the block's left column", 180, 375, {255, 153, 0, 255}},
        {"left of the block", 179, 375, {0, 0, 0, 255}},
        {"the block's right column", 279, 375, {255, 153, 0, 255}},
        {"right of the block", 280, 375, {0, 0, 0, 255}},
        {"the lower-left corner", 0, 0, {0, 0, 0, 255}},
        {"the upper-right corner", 319, 479, {0, 0, 0, 255}},
    };
    bool same = true;
    for (const Probe& p : probes) {
        Color32 inWindow = shown->GetPixel(p.x, p.y);
        Color32 inShot = screenshot->GetPixel(p.x, p.y);
        EXPECT_EQ(inShot, p.expected)
            << p.what << " in the screenshot is " << int(inShot.r) << "," << int(inShot.g) << ","
            << int(inShot.b) << "," << int(inShot.a);
        Color32 opaque = inShot;
        opaque.a = 255;
        same = same && inWindow == opaque;
        EXPECT_EQ(inWindow, opaque) << p.what << " in the window is " << int(inWindow.r) << ","
                                    << int(inWindow.g) << "," << int(inWindow.b);
    }
    if (!same) {
        std::string kept = ::testing::TempDir() + "/window-capture.png";
        engine::WritePngFile(*shown, kept);
        ADD_FAILURE() << "the window's picture is kept at " << kept;
    }

    EXPECT_TRUE(m_app->Running()) << "the run ended before the window was closed:\n" << AppLog();
    m_display->AskToClose(window);
    EXPECT_EQ(m_app->Wait(milliseconds(5000)), std::optional<int>(0))
        << "closing the window did not end the run:\n"
        << AppLog();
}

// The sample game's loading screen with its servers moved to a loopback address nothing listens
// on: the version check fails at once and the update-failed dialog waits for an answer. Its
// cancel button quits. The package's panel carries an input router, so pointer input reaches
// the buttons.
TEST_F(WindowRun, AClickInTheWindowPressesTheDialogButtonUnderIt) {
    tessel_test::CopyDemo(m_package.Path(), {"Resources"});
    tessel_test::PackDemoTexts(m_package.Path());
    std::istringstream settings(m_package.Read("Resources/settings.txt"));
    std::string line, rewritten;
    while (std::getline(settings, line)) {
        if (line.starts_with("web_config_host=")) {
            line = "web_config_host=127.0.0.2";
        } else if (line.starts_with("http_host=")) {
            line = "http_host=127.0.0.2";
        }
        rewritten += line + "\n";
    }
    m_package.Write("Resources/settings.txt", rewritten);

    // The dialog waits for the user; no frame limit.
    Start({"--platform", "android", "--dialog", "wait"});
    Window window = AppWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(
        WaitFor([&] { return AppLog().find("dialog: ") != std::string::npos; }, milliseconds(8000)))
        << AppLog();
    // The cancel button at (775, 232) from the lower-left corner of the 1280x720 screen.
    m_display->Click(window, 775, 719 - 232);
    EXPECT_EQ(m_app->Wait(milliseconds(5000)), std::optional<int>(0))
        << "the click did not reach the cancel button:\n"
        << AppLog();
}

std::string Describe(const std::vector<engine::PointerSignal>& signals) {
    const char* names[] = {"press", "move", "release", "scroll"};
    std::ostringstream text;
    for (const engine::PointerSignal& s : signals) {
        text << names[static_cast<int>(s.action)] << " " << s.pointerId << " at " << s.position.x
             << "," << s.position.y << " by " << s.scroll.x << "," << s.scroll.y << "; ";
    }
    return text.str();
}

// The window of an engine in this process on the manual clock: the mouse of the X server, moved
// and pressed through XTest, arrives as pointer input with positions from the lower-left corner.
TEST_F(WindowRun, TheMouseBecomesPointerInputAndTheWindowFollowsTheScreen) {
    setenv("DISPLAY", m_display->Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    engine::EngineOptions options;
    options.manualClock = true;
    options.application.packagePath = m_package.Path();
    options.application.persistentDataPath = m_data.Path();
    options.application.screenWidth = 200;
    options.application.screenHeight = 100;
    engine::Engine engine(options);
    engine::DesktopWindow desktop(engine);
    engine.Step(1.0 / 60);
    Window window = AppWindow();
    ASSERT_NE(window, 0u);

    std::vector<engine::PointerSignal> seen;
    // Frames run until `count` signals have come, or 3 s have passed.
    auto collect = [&](size_t count) {
        WaitFor(
            [&] {
                engine.Step(1.0 / 60);
                auto more = engine::PointerInput::Current().TakeAll();
                seen.insert(seen.end(), more.begin(), more.end());
                return seen.size() >= count;
            },
            milliseconds(3000));
    };
    Display* x = m_display->X();
    auto moveTo = [&](int wx, int wy) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), wx, wy, &rootX, &rootY, &child);
        XTestFakeMotionEvent(x, -1, rootX, rootY, CurrentTime);
        XSync(x, False);
    };
    auto button = [&](unsigned number, bool down) {
        XTestFakeButtonEvent(x, number, down ? True : False, CurrentTime);
        XSync(x, False);
    };

    // The pointer may have been over the window from the start: begin from a known place.
    moveTo(10, 20);
    WaitFor(
        [&] {
            engine.Step(1.0 / 60);
            auto more = engine::PointerInput::Current().TakeAll();
            return std::any_of(more.begin(), more.end(), [](const engine::PointerSignal& s) {
                return s.action == engine::PointerAction::Move && s.position.x == 10.5f &&
                       s.position.y == 79.5f;
            });
        },
        milliseconds(3000));
    button(3, true);  // the right button
    moveTo(30, 40);
    button(3, false);
    moveTo(150, 90);  // hovering
    button(4, true);  // the wheel, one step up
    button(4, false);
    button(1, true);
    button(1, false);

    using engine::PointerAction;
    const std::vector<engine::PointerSignal> expected = {
        {PointerAction::Press, 1, {10.5f, 79.5f}, {}},
        {PointerAction::Move, 0, {30.5f, 59.5f}, {}},
        {PointerAction::Move, 1, {30.5f, 59.5f}, {}},
        {PointerAction::Release, 1, {30.5f, 59.5f}, {}},
        {PointerAction::Move, 0, {150.5f, 9.5f}, {}},
        {PointerAction::Scroll, 0, {150.5f, 9.5f}, {0, 1}},
        {PointerAction::Press, 0, {150.5f, 9.5f}, {}},
        {PointerAction::Release, 0, {150.5f, 9.5f}, {}},
    };
    collect(expected.size());
    EXPECT_EQ(Describe(seen), Describe(expected));

    // The window's focus is the application's. SDL may hold a focus change back a moment: wait
    // for each change to arrive.
    auto* focus = engine::GameObject::Create("focus")->AddComponent<FocusLog>();
    auto focusOn = [&](Window target, bool focused) {
        XSetInputFocus(x, target, RevertToNone, CurrentTime);
        XSync(x, False);
        WaitFor(
            [&] {
                engine.Step(1.0 / 60);
                return !focus->changes.empty() && focus->changes.back() == focused;
            },
            milliseconds(3000));
        ASSERT_FALSE(focus->changes.empty());
        EXPECT_EQ(focus->changes.back(), focused);
    };
    // Take the focus to the window first, which tells nothing when the pointer already gave it
    // the focus, then away and back.
    XSetInputFocus(x, window, RevertToNone, CurrentTime);
    XSync(x, False);
    WaitFor(
        [&] {
            engine.Step(1.0 / 60);
            return false;
        },
        milliseconds(400));
    focusOn(DefaultRootWindow(x), false);
    focusOn(window, true);

    // A new screen size resizes the window, and the frames fill it.
    engine::CanvasDrawing::Current().SetClearColor({0.2f, 0.4f, 0.6f, 1});
    engine::Screen::SetResolution(300, 150);
    XWindowAttributes attributes{};
    WaitFor(
        [&] {
            engine.Step(1.0 / 60);
            attributes = m_display->Attributes(window);
            return attributes.width == 300 && attributes.height == 150;
        },
        milliseconds(3000));
    ASSERT_EQ(attributes.width, 300);
    ASSERT_EQ(attributes.height, 150);
    engine.Step(1.0 / 60);
    auto shown = m_display->Capture(window);
    for (auto [px, py] : {std::pair{0, 0}, std::pair{299, 149}, std::pair{250, 20}}) {
        Color32 pixel = shown->GetPixel(px, py);
        EXPECT_EQ(pixel, (Color32{51, 102, 153, 255}))
            << px << "," << py << ": " << int(pixel.r) << "," << int(pixel.g) << ","
            << int(pixel.b);
    }
}

TEST(WindowRunWithoutDisplay, IsAClearErrorWithExitCode2) {
    // A display number that nothing serves: no lock file and no socket.
    int free = 1000;
    while (std::filesystem::exists("/tmp/.X" + std::to_string(free) + "-lock") ||
           std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(free))) {
        ++free;
    }
    tessel_test::TempDir package, data;
    for (const std::vector<std::string>& environment :
         {std::vector<std::string>{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                   "XDG_RUNTIME_DIR"},
          std::vector<std::string>{"-u", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11",
                                   "DISPLAY=:" + std::to_string(free)}}) {
        std::vector<std::string> argv = {"env"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {TESSEL_BINARY, "run", "--window", "--package", package.Path(),
                                 "--data", data.Path(), "--frames", "1"});
        auto run = tessel_test::RunProcess(argv);
        EXPECT_EQ(run.exitCode, 2) << environment.back() << "\n" << run.err;
        EXPECT_NE(run.err.find("tessel: --window: no window can be opened"), std::string::npos)
            << environment.back() << "\n"
            << run.err;
    }
}

TEST(WindowOptions, ScreenSizesAndTheWindowSwitch) {
    auto options =
        Tessel::app::ParseOptions({"--window", "--screen", "1080x1920", "--frames", "3"});
    EXPECT_TRUE(options.window);
    EXPECT_EQ(options.application.screenWidth, 1080);
    EXPECT_EQ(options.application.screenHeight, 1920);
    EXPECT_EQ(options.frames, 3);
    EXPECT_FALSE(Tessel::app::ParseOptions({}).window);

    for (std::string bad :
         {"540", "540x", "x960", "540x960x2", "540X960", " 540x960", "+540x960", "540x-960",
          "0x960", "540x0", "16385x960", "540x16385", "99999999999x960", "axb", ""}) {
        try {
            Tessel::app::ParseOptions({"--screen", bad});
            ADD_FAILURE() << "accepted --screen '" << bad << "'";
        } catch (const engine::ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find("option --screen needs"), std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find("'" + bad + "'"), std::string::npos)
                << error.what();
        }
    }
    auto largest = Tessel::app::ParseOptions({"--screen", "16384x1"});
    EXPECT_EQ(largest.application.screenWidth, 16384);
    EXPECT_EQ(largest.application.screenHeight, 1);
}

}  // namespace
