/*
 * Reads the fill scale once at start, inverts it and writes the result as the local scale of the
 * collected transforms, skipping the two marked names.
 */
#include "ui/set_child_scale.h"

#include <cmath>
#include <string_view>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {

void SetChildScale::Start() {
    auto* ratio = GetComponent<UIRatioScale>();
    if (!ratio) {
        throw engine::MissingReferenceError("SetChildScale: '" + GetGameObject().Name() +
                                            "' has no UIRatioScale");
    }
    uiScale = ratio;
    // A fill scale of 1.25 gives 0.8, and 1.25 * 0.8 = 1.
    float fill = ratio->GetFillScale();
    // A degenerate canvas (no width or height) has no factor worth cancelling.
    scale = fill > 0 && std::isfinite(1 / fill) ? 1 / fill : 1;
    tasList.clear();
    for (engine::Transform* transform :
         GetGameObject().GetComponentsInChildren<engine::Transform>()) {
        tasList.emplace_back(transform);
    }
    for (const auto& ref : tasList) {
        // The list holds references rather than plain pointers, so an entry whose transform is
        // gone reads as null and is skipped.
        engine::Transform* transform = ref.Get();
        if (!transform) {
            continue;
        }
        std::string_view name = transform->GetGameObject().Name();
        // The match is on the exact name; a marked part keeps the local scale it already had,
        // while the others have theirs overwritten, not multiplied.
        if (name != "sacle" && name != "dian5_1") {
            transform->SetLocalScale(engine::Vector3(scale, scale, scale));
        }
    }
}

}  // namespace Tessel
