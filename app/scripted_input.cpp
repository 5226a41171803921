/*
 * Counts frames from a BeginFrame hook and turns scripted gestures into presses, moves and
 * releases on the pointer input. The constructor registers the hook when there are gestures, and
 * the destructor removes it. A gesture's pointerId is its whole state: -1 while idle, the held id
 * while pressed, so a scan of the list shows which ids are free.
 */
#include "app/scripted_input.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/ui/pointer_input.h"

namespace Tessel::app {

ScriptedInput::ScriptedInput(engine::Engine& engine, std::vector<PointerGesture> gestures)
    : m_engine(engine) {
    if (gestures.empty()) {
        return;
    }
    for (PointerGesture& gesture : gestures) {
        m_gestures.push_back({gesture});
    }
    // The queue's own hook runs first: it drops what came while no router listened, not this.
    engine::PointerInput::Current();
    m_hook = engine.AddFrameHook(engine::FramePhase::BeginFrame, [this] { BeginFrame(); });
}

ScriptedInput::~ScriptedInput() {
    if (m_hook >= 0) {
        m_engine.RemoveFrameHook(m_hook);
    }
}

void ScriptedInput::BeginFrame() {
    // Counted before the gestures are looked at, so the first frame is number 1.
    ++m_frame;
    engine::PointerInput& input = engine::PointerInput::Current();
    for (Running& running : m_gestures) {
        const PointerGesture& g = running.gesture;
        if (m_frame == g.pressFrame) {
            int id = 0;
            while (std::any_of(m_gestures.begin(), m_gestures.end(),
                               [id](const Running& other) { return other.pointerId == id; })) {
                ++id;
            }
            running.pointerId = id;
            input.Press({g.fromX, g.fromY}, id);
        }
        if (running.pointerId < 0 || m_frame < g.pressFrame) {
            continue;
        }
        if (m_frame > g.pressFrame && m_frame <= g.releaseFrame) {
            // The divisor is at least 1 here, as the frame lies past the press and not past the
            // release: press 10 and release 14 give 0.25 in frame 11 and 1 in frame 14.
            float t = static_cast<float>(m_frame - g.pressFrame) /
                      static_cast<float>(g.releaseFrame - g.pressFrame);
            input.Move({g.fromX + (g.toX - g.fromX) * t, g.fromY + (g.toY - g.fromY) * t},
                       running.pointerId);
        }
        if (m_frame == g.releaseFrame) {
            input.Release({g.toX, g.toY}, running.pointerId);
            running.pointerId = -1;
        }
    }
}

}  // namespace Tessel::app
