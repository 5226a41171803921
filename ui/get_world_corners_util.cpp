/*
 * Passes on the world corners of an object's rectangle once it has made sure that the object
 * exists and has one.
 */
#include "ui/get_world_corners_util.h"

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace Tessel {

std::array<engine::Vector3, 4> GetWorldCornersUtil::GetCorners(const engine::GameObject* go) {
    if (!go) {
        throw engine::ArgumentError("GetWorldCornersUtil.GetCorners: no object");
    }
    // The cast gives null for a plain transform, which becomes an error naming the object.
    const auto* rect = dynamic_cast<const engine::RectTransform*>(&go->GetTransform());
    if (!rect) {
        throw engine::ArgumentError("GetWorldCornersUtil.GetCorners: '" + go->Name() +
                                    "' has no rectangle transform");
    }
    return rect->WorldCorners();
}

}  // namespace Tessel
