/*
 * Saves the frame buffer to PNG files at chosen frames or after awaited events. An event shot
 * moves from Waiting to Came when its message arrives, to Due at the start of the next frame and
 * to Written in the render hook; a loading-closed shot goes straight from Waiting to Due, and a
 * frame-numbered one straight to Written. The step through Due ensures that the saved frame began
 * after the event. Finish() is meant for after the run, when it reports the shots that never got
 * written.
 */
#include "app/screenshot_writer.h"

#include <algorithm>
#include <any>
#include <exception>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/png_file.h"
#include "engine/ui/canvas_drawing.h"
#include "frame/controller.h"
#include "frame/loading_manager.h"
#include "frame/manager_name.h"

namespace Tessel::app {
namespace {

bool WaitsForMessage(const Screenshot& shot) {
    return shot.trigger == ShotTrigger::Message || shot.trigger == ShotTrigger::PartFilled;
}

// Why a screenshot that was not written is missing.
std::string MissingReason(const Screenshot& shot, long lastFrame) {
    const std::string after = "the run ended before a frame was drawn after ";
    switch (shot.trigger) {
        case ShotTrigger::Frame:
            return "the run ended after frame " + std::to_string(lastFrame);
        case ShotTrigger::Message:
            return after + shot.message;
        case ShotTrigger::PartFilled:
            return after + shot.message + ":part-filled";
        case ShotTrigger::LoadingClosed:
            break;
    }
    return after + "loading-closed";
}

// A progress body, a (done, total) pair, with 0 < done < total.
bool LeavesBarPartFilled(const MessageBody& body) {
    // The pair (3, 10) qualifies; (0, 10), (10, 10) and (0, 0) do not.
    auto partway = [](double done, double total) { return done > 0 && done < total; };
    // any_cast matches the exact type, so float and double pairs need separate attempts. The
    // pointer form yields null on a mismatch instead of throwing.
    if (const auto* pair = std::any_cast<std::vector<float>>(&body); pair && pair->size() >= 2) {
        return partway((*pair)[0], (*pair)[1]);
    }
    if (const auto* pair = std::any_cast<std::vector<double>>(&body); pair && pair->size() >= 2) {
        return partway((*pair)[0], (*pair)[1]);
    }
    return false;
}

// Whether the loading screen's panel is on the screen now; looked up every time, since a
// restarted start-up brings a new manager and panel.
bool LoadingScreenShown() {
    auto* gameManager = engine::GameObject::Find(ManagerName::Game);
    auto* manager = gameManager ? gameManager->GetComponent<LoadingManager>() : nullptr;
    if (!manager) {
        return false;
    }
    auto display = manager->ReadDisplay();
    return display && display->panelShown;
}

}  // namespace

ScreenshotWriter::ScreenshotWriter(engine::Engine& engine, std::vector<Screenshot> shots,
                                   std::ostream& errors)
    : m_errors(errors) {
    // With nothing to capture, no hook is added and no message is registered.
    if (shots.empty()) {
        return;
    }
    for (Screenshot& shot : shots) {
        // Several shots may wait for the same message, but its name is registered once; OnMessage
        // then serves all of them.
        if (WaitsForMessage(shot) &&
            std::find(m_messages.begin(), m_messages.end(), shot.message) == m_messages.end()) {
            m_messages.push_back(shot.message);
        }
        m_shots.push_back({std::move(shot)});
    }
    // Made first, so the UI drawing's render hook runs before this one.
    engine::CanvasDrawing::Current();
    m_hooks.push_back(
        engine.AddFrameHook(engine::FramePhase::BeginFrame, [this] { BeginFrame(); }));
    m_hooks.push_back(engine.AddFrameHook(engine::FramePhase::Render, [this] { WriteDue(); }));
    Subscribe();
}

ScreenshotWriter::~ScreenshotWriter() {
    if (engine::Engine::Exists()) {
        for (int hook : m_hooks) {
            engine::Engine::Current().RemoveFrameHook(hook);
        }
    }
    Controller::Instance().RemoveViewCommand(*this, m_messages);
}

// Called again at each frame's start, because a shell restart resets the facade and the bus, and
// with them the registration. The check for existing commands prevents a second registration.
void ScreenshotWriter::Subscribe() {
    if (!m_messages.empty() && Controller::Instance().ViewCommands(*this).empty()) {
        Controller::Instance().RegisterViewCommand(*this, m_messages);
    }
}

void ScreenshotWriter::OnMessage(IMessage& message) {
    for (Pending& pending : m_shots) {
        if (pending.stage != Stage::Waiting || !WaitsForMessage(pending.shot) ||
            pending.shot.message != message.Name()) {
            continue;
        }
        // A part-filled shot stays Waiting when the body does not qualify, so a later message of
        // the same name can still trigger it.
        if (pending.shot.trigger == ShotTrigger::Message || LeavesBarPartFilled(message.Body())) {
            pending.stage = Stage::Came;
        }
    }
}

void ScreenshotWriter::BeginFrame() {
    Subscribe();
    // The panel is looked up only while some shot still waits for its closing.
    const bool awaitsClosing = std::any_of(m_shots.begin(), m_shots.end(), [](const Pending& p) {
        return p.stage == Stage::Waiting && p.shot.trigger == ShotTrigger::LoadingClosed;
    });
    bool closed = false;
    if (awaitsClosing) {
        const bool shown = LoadingScreenShown();
        // Closing needs an earlier sighting of the panel, so the frames before it first appears do
        // not count. Readings of hidden, shown, hidden give closed on the third.
        closed = m_loadingShown && !shown;
        m_loadingShown = m_loadingShown || shown;
    }
    for (Pending& pending : m_shots) {
        const bool loadingClosed = pending.shot.trigger == ShotTrigger::LoadingClosed && closed;
        if (pending.stage == Stage::Came || (pending.stage == Stage::Waiting && loadingClosed)) {
            pending.stage = Stage::Due;
        }
    }
}

void ScreenshotWriter::WriteDue() {
    // Counted before the comparison, so the first rendered frame is number 1, as on the command
    // line.
    ++m_frame;
    for (Pending& pending : m_shots) {
        const bool atFrame =
            pending.shot.trigger == ShotTrigger::Frame && pending.shot.frame == m_frame;
        if (pending.stage != Stage::Due && !atFrame) {
            continue;
        }
        // Set before the attempt, so a failed write is not repeated on later frames. Finish()
        // learns of it from m_failed and does not list it as missing as well.
        pending.stage = Stage::Written;
        try {
            engine::WritePngFile(engine::CanvasDrawing::Current().FrameBuffer(), pending.shot.path);
        } catch (const std::exception& error) {
            m_errors << "tessel: screenshot " << pending.shot.path << ": " << error.what() << "\n";
            ++m_failed;
        }
    }
}

// Returns true only if every shot was reached and no write failed. Write errors were printed when
// they happened, so only unreached shots are printed here.
bool ScreenshotWriter::Finish() const {
    bool complete = m_failed == 0;
    for (const Pending& pending : m_shots) {
        if (pending.stage != Stage::Written) {
            m_errors << "tessel: no screenshot " << pending.shot.path << ": "
                     << MissingReason(pending.shot, m_frame) << "\n";
            complete = false;
        }
    }
    return complete;
}

}  // namespace Tessel::app
