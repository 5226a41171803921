#include "ui/max_ratio_ui_canvas.h"

#include "engine/core/application.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas_scaler.h"
#include "ui/adaptation_utli.h"

namespace Tessel {

void MaxAspectUICanvas::Start() {
    float width = static_cast<float>(engine::Screen::Width());
    float height = static_cast<float>(engine::Screen::Height());
    // A screen without height has no shape yet: leave the canvas as laid out.
    if (!(height > 0) || width / height < kMinAspect) {
        return;
    }
    auto* scaler = GetComponent<engine::CanvasScaler>();
    if (!scaler) {
        throw engine::MissingReferenceError("MaxAspectUICanvas: '" + GetGameObject().Name() +
                                            "' has no canvas scaler");
    }
    scaler->SetMatchWidthOrHeight(1);
    StartCoroutine(ResizeAtEndOfFrame());
}

// The panels size themselves from the canvas, whose new size is laid out in this frame's
// canvas rebuild.
engine::Routine MaxAspectUICanvas::ResizeAtEndOfFrame() {
    co_await engine::EndOfFrame{};
    for (AdaptationUtli* panel : GetGameObject().GetComponentsInChildren<AdaptationUtli>(true)) {
        panel->AutoSetSize();
    }
}

}  // namespace Tessel
