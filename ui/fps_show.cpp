/*
 * Counts frames between two readings of the real-time clock and shows their average rate. Start
 * opens the first interval, and each display opens the next.
 */
#include "ui/fps_show.h"

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/text.h"
#include "util/number_text.h"

namespace Tessel {

void FPSShow::Start() {
    m_LastUpdateShowTime = engine::Time::RealtimeSinceStartup();
}

void FPSShow::Update() {
    ++m_FrameUpdate;
    const float now = engine::Time::RealtimeSinceStartup();
    const float gone = now - m_LastUpdateShowTime;
    // A zero interval would divide by nothing within one instant.
    if (gone < m_UpdateShowDeltaTime || gone <= 0) {
        return;
    }
    // For example, 61 frames in 1.02 seconds give about 59.8.
    m_FPS = static_cast<float>(m_FrameUpdate) / gone;
    // Reset before the text is looked up, so a missing text throws once an interval.
    m_FrameUpdate = 0;
    m_LastUpdateShowTime = now;
    auto* text = GetComponent<engine::Text>();
    if (!text) {
        throw engine::MissingReferenceError("FPSShow on '" + Name() + "' has no text to show in");
    }
    text->SetText("FPS: " + GeneralNumberText(m_FPS));
}

}  // namespace Tessel
