#include "ui/fps_show.h"

#include <charconv>
#include <cmath>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/text.h"

namespace Tessel {

std::string FormatGeneralFloat(float value, int digits) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    std::string text(buffer, error == std::errc{} ? end : buffer);
    // The exponent reads "E+07", "E-05".
    if (auto e = text.find('e'); e != std::string::npos) {
        text[e] = 'E';
    }
    return text;
}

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
    m_FPS = static_cast<float>(m_FrameUpdate) / gone;
    m_FrameUpdate = 0;
    m_LastUpdateShowTime = now;
    auto* text = GetComponent<engine::Text>();
    if (!text) {
        throw engine::MissingReferenceError("FPSShow on '" + Name() + "' has no text to show in");
    }
    text->SetText("FPS: " + FormatGeneralFloat(m_FPS));
}

}  // namespace Tessel
