/*
 * Reads a canvas's design resolution and its actual size together, so that callers can compare the
 * two.
 */
#include "ui/canvas_metrics.h"

#include <string>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/rect_transform.h"

namespace Tessel {

CanvasMetrics ReadCanvasMetrics(const engine::Transform& canvas, std::string_view user) {
    // Checked first: a canvas lacking both is reported as having no scaler.
    const auto* scaler = canvas.GetComponent<engine::CanvasScaler>();
    if (!scaler) {
        throw engine::MissingReferenceError(std::string(user) + ": the canvas '" +
                                            canvas.GetGameObject().Name() +
                                            "' has no canvas scaler");
    }
    const auto* rect = dynamic_cast<const engine::RectTransform*>(&canvas);
    if (!rect) {
        throw engine::MissingReferenceError(std::string(user) + ": the canvas '" +
                                            canvas.GetGameObject().Name() + "' is not a rectangle");
    }
    engine::Vector2 reference = scaler->ReferenceResolution();
    engine::Vector2 size = rect->Size();
    // Filled by position, so the order must match the struct's fields: a 1080 x 1920 reference on
    // a 1080 x 2400 rectangle gives {1080, 1920, 1080, 2400}.
    return {reference.x, reference.y, size.x, size.y};
}

}  // namespace Tessel
