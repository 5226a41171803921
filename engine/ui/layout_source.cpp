/*
 * Merges what the layout sources on an object say about an axis into one set of sizes. The three
 * values are picked separately, so a high-priority source that leaves its minimum unset still lets
 * a lower one supply it.
 */
#include "engine/ui/layout_source.h"

#include <algorithm>
#include <climits>

#include "engine/core/game_object.h"

namespace engine {
namespace {

// One value of LayoutSizes as the sources on an object say it together.
struct Pick {
    int priority = INT_MIN;
    float value = -1;

    // Offers of 50 and 80 at priority 0 leave 80; a later 30 at priority 1 replaces it, though
    // smaller.
    void Offer(float offered, int offeredPriority) {
        if (offered < 0) {
            return;
        }
        if (offeredPriority > priority) {
            priority = offeredPriority;
            value = offered;
        } else if (offeredPriority == priority) {
            value = std::max(value, offered);
        }
    }
    float Value() const { return std::max(value, 0.0f); }
};

}  // namespace

LayoutSizes LayoutSizesOf(const GameObject& object, RectAxis axis) {
    Pick min, preferred, flexible;
    for (size_t i = 0; i < object.ComponentCount(); ++i) {
        Component* component = object.ComponentAt(i);
        auto* source = dynamic_cast<LayoutSource*>(component);
        if (!source || component->IsDestroyed()) {
            continue;
        }
        if (const auto* behaviour = dynamic_cast<const Behaviour*>(component);
            behaviour && !behaviour->IsActiveAndEnabled()) {
            continue;
        }
        LayoutSizes sizes = source->SizesAlong(axis);
        int priority = source->LayoutPriority();
        min.Offer(sizes.min, priority);
        preferred.Offer(sizes.preferred, priority);
        flexible.Offer(sizes.flexible, priority);
    }
    // A minimum of 40 with a preferred size of 25 gives 40 for both.
    return {min.Value(), std::max(min.Value(), preferred.Value()), flexible.Value()};
}

}  // namespace engine
